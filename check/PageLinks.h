#pragma once

#include "check/Agents.h"
#include "check/LinkItem.h"
#include "check/Verdict.h"
#include "fetch/HTTPGet.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class RobotsCache;
class TRegExp;
struct LinkHealth;

// A fetched page made ready for its verdict: its link items and, when asked
// for, the link-health detail of the fetch.
struct PreparedPage {
    QList<LinkItem> links;
    std::shared_ptr<const LinkHealth> health;   // null when no detail was made
    // The verdict, when the worker judged the page; its links are then not
    // kept, so that a page of many links is freed on its worker thread and
    // never walked on the window's.
    std::optional<CheckVerdict> verdict;
};

// What a partner page is judged against.
struct JudgeRequest {
    QString targetUrl;
    QString keyword;
    QString limit;
};

// What the detail of a fetch needs beyond the page: whose directives apply,
// the link it is about, and the run's robots.txt answers.
struct DetailRequest {
    Agent agent = Agent::Browser;
    QString targetUrl;                      // the counted link's address; "" for none
    std::shared_ptr<RobotsCache> robots;    // null: robots.txt is not asked
    QString userAgent;                      // the fetch's User-Agent text
};

// The page-text preparation and the link search of a successful fetch, with
// `linkPattern`, done on the fetch's worker thread; and the detail when
// `detail` is given.
TBodyJob LinkSearchJob(const QString &linkPattern, const QString &pageUrl,
                       std::optional<DetailRequest> detail = std::nullopt);

// `search` (a LinkSearchJob) followed by the verdict against `judge`, on the
// worker thread; the page then holds the verdict and the detail, no links.
TBodyJob JudgedSearchJob(TBodyJob search, const JudgeRequest &judge);

// The detail of one fetch of `pageUrl` (`body` empty for a failed one). On
// any thread; robots.txt is asked through `detail.robots` for a crawler.
std::shared_ptr<const LinkHealth> FetchDetail(const DetailRequest &detail, const QString &pageUrl,
                                              const QByteArray &body, const QStringList &items,
                                              const TFetchInfo &transport);

// The page that `request` delivered as `body`: what its worker prepared, or,
// when it prepared nothing (no job, or the job failed), the preparation done
// here with `shared` for the tag stripping (and no detail). Either way
// `processEventsOnce` (may be empty) runs once, where the preparation lets
// waiting events run.
PreparedPage PreparedPageOf(const THTTPGet &request, const QByteArray &body, TRegExp &shared,
                            const QString &linkPattern, const std::function<void()> &processEventsOnce);

// The link items alone, as PreparedPageOf finds them.
QList<LinkItem> PageLinksOf(const THTTPGet &request, const QByteArray &body, TRegExp &shared,
                            const QString &linkPattern, const std::function<void()> &processEventsOnce);
