#include "check/PageLinks.h"

#include "check/LinkHealth.h"
#include "check/PageText.h"
#include "fetch/OwnCopy.h"
#include "fetch/RobotsFetch.h"
#include "regex/TRegExp.h"

#include <any>

std::shared_ptr<const LinkHealth> FetchDetail(const DetailRequest &detail, const QString &pageUrl,
                                              const QByteArray &body, const QStringList &items,
                                              const TFetchInfo &transport)
{
    LinkHealthInput in;
    in.agent = detail.agent;
    in.body = body;
    in.pageUrl = pageUrl;
    in.targetUrl = detail.targetUrl;
    in.items = items;
    in.transport = transport;
    if (detail.robots)
        return std::make_shared<const LinkHealth>(CheckLinkHealth(in, *detail.robots, detail.userAgent));
    return std::make_shared<const LinkHealth>(AnalyzeLinkHealth(in));
}

TBodyJob LinkSearchJob(const QString &linkPattern, const QString &pageUrl, std::optional<DetailRequest> detail)
{
    if (detail) {
        detail->targetUrl = OwnCopy(detail->targetUrl);
        detail->userAgent = OwnCopy(detail->userAgent);
    }
    return [pattern = OwnCopy(linkPattern), url = OwnCopy(pageUrl), detail](const QByteArray &body,
                                                                    const TFetchInfo &info) -> std::any {
        const QStringList items = PreparePageLinks(body, pattern, url, {});
        PreparedPage page{ParseLinkItems(items), nullptr, std::nullopt};
        if (detail) {
            try {
                page.health = FetchDetail(*detail, url, body, items, info);
            } catch (...) {
                // The verdict does not wait for its explanation.
            }
        }
        return page;
    };
}

TBodyJob JudgedSearchJob(TBodyJob search, const JudgeRequest &judge)
{
    const JudgeRequest own{OwnCopy(judge.targetUrl), OwnCopy(judge.keyword), OwnCopy(judge.limit)};
    return [search = std::move(search), judge = own](const QByteArray &body, const TFetchInfo &info) -> std::any {
        PreparedPage page = std::any_cast<PreparedPage>(search(body, info));
        page.verdict = JudgePage(page.links, judge.targetUrl, judge.keyword, judge.limit);
        page.links = {};   // clear() would keep the array for the window's thread to free
        return page;
    };
}

PreparedPage PreparedPageOf(const THTTPGet &request, const QByteArray &body, TRegExp &shared,
                            const QString &linkPattern, const std::function<void()> &processEventsOnce)
{
    if (const auto *found = std::any_cast<PreparedPage>(&request.JobResult)) {
        if (processEventsOnce)
            processEventsOnce();
        return *found;
    }
    return PreparedPage{
        ParseLinkItems(PreparePageLinks(shared, body, linkPattern, request.URL, processEventsOnce)), nullptr, std::nullopt};
}

QList<LinkItem> PageLinksOf(const THTTPGet &request, const QByteArray &body, TRegExp &shared,
                            const QString &linkPattern, const std::function<void()> &processEventsOnce)
{
    return PreparedPageOf(request, body, shared, linkPattern, processEventsOnce).links;
}
