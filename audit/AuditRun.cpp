#include "audit/AuditRun.h"

#include "check/Agents.h"
#include "check/Links.h"
#include "check/PageLinks.h"
#include "fetch/OwnCopy.h"
#include "fetch/myhttpget.h"

namespace {

// A row request's work on its worker thread: the linked page's links, its
// back-link to `userPage`, and the detail of the fetch about that back-link.
TBodyJob RowJob(const QString &linkPattern, const QString &url, const QString &userPage)
{
    const TBodyJob search = LinkSearchJob(linkPattern, url);
    return [search, url = OwnCopy(url), userPage = OwnCopy(userPage)](const QByteArray &body,
                                                                       const TFetchInfo &info) -> std::any {
        PreparedPage page = std::any_cast<PreparedPage>(search(body, info));
        const BackLinkResult back = FindBackLink(page.links, userPage);
        QStringList items;
        items.reserve(page.links.size());
        for (const LinkItem &item : page.links)
            items << LinkItemText(item);
        try {
            page.health = FetchDetail(DetailRequest{Agent::Browser, back.found ? back.address : QString(), nullptr,
                                                    QString()},
                                      url, body, items, info);
        } catch (...) {
            // The row's result does not wait for its explanation.
        }
        return page;
    };
}

}

AuditRun::AuditRun(QObject *requestOwner, QObject *parent)
    : QObject(parent), LinkPattern(LinkPatternText()), requestOwner_(requestOwner)
{
}

void AuditRun::Begin(const QString &pageUrl)
{
    PageUrl = pageUrl;
    Limit = MostInFlight;
}

void AuditRun::Launch(const QString &url, const QString &targetUrl, const QString &keyword, const QString &tag)
{
    auto *request = new Tmyhttpget(requestOwner_);
    request->UseCache = false;
    request->Agent = AgentText(Agent::Browser);
    request->Mode = AuditMode;
    request->TargetUrl = targetUrl;
    request->Keyword = keyword;
    request->Tag = tag;
    request->URL = url;
    request->AuditRun = Run;
    request->BodyJob = tag == AuditTag::Row ? RowJob(LinkPattern, url, targetUrl) : LinkSearchJob(LinkPattern, url);
    request->OnDoneString = OnDone;
    request->OnError = OnError;
    try {
        request->StartFetch();
    } catch (...) {
        delete request;
        throw;
    }
}

AuditTick AuditRun::Tick(int rows) const
{
    if (Limit == 0 || Next >= rows)
        return AuditTick::Stop;
    if (InFlight >= Limit)
        return AuditTick::Wait;
    return AuditTick::Dispatch;
}

int AuditRun::TakeRow()
{
    ++InFlight;
    return Next++;
}

void AuditRun::Requery()
{
    Next = 0;
    Done = 0;
    Limit = 0;
    ++InFlight;
}

bool AuditRun::IsStale(const Tmyhttpget &request) const
{
    return request.Tag == AuditTag::Row && request.AuditRun != Run;
}

void AuditRun::ReleasePlace(const Tmyhttpget &request)
{
    if (request.Tag == AuditTag::Row)
        --InFlight;
}

int AuditRun::CountResult()
{
    return ++Done;
}

QList<LinkItem> AuditRun::PageRows(const QList<LinkItem> &links)
{
    ++Run;
    Next = 0;
    Done = 0;
    return links;
}

namespace {

int RowOf(const Tmyhttpget &request)
{
    bool ok = false;
    const int row = request.Keyword.toInt(&ok);
    return ok && row >= 0 ? row : -1;
}

}

AuditRowResult AuditRun::RowSucceeded(const Tmyhttpget &request, const PreparedPage &page) const
{
    return AuditRowResult{RowOf(request), true, FindBackLink(page.links, request.TargetUrl), page.health};
}

AuditRowResult AuditRun::RowFailed(const Tmyhttpget &request) const
{
    // What the transport knows of the failure explains it.
    return AuditRowResult{RowOf(request), false, BackLinkResult{},
                          FetchDetail(DetailRequest{Agent::Browser, QString(), nullptr, QString()}, request.URL, {}, {},
                                      request.FetchInfo)};
}
