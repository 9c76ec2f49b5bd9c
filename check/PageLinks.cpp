#include "check/PageLinks.h"

#include "check/LinkHealth.h"
#include "check/PageText.h"
#include "fetch/RobotsFetch.h"
#include "regex/TRegExp.h"

#include <any>

namespace {

// A copy that shares no data with the original, for use on another thread.
QString Own(const QString &s)
{
    return QString(s.constData(), s.size());
}

}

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
        detail->targetUrl = Own(detail->targetUrl);
        detail->userAgent = Own(detail->userAgent);
    }
    return [pattern = Own(linkPattern), url = Own(pageUrl), detail](const QByteArray &body,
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
    return [search = std::move(search), judge = JudgeRequest{Own(judge.targetUrl), Own(judge.keyword),
                                                             Own(judge.limit)}](const QByteArray &body,
                                                                                const TFetchInfo &info) -> std::any {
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
