#include "check/CheckRun.h"

#include "check/LinkHealth.h"
#include "check/Links.h"
#include "fetch/RobotsFetch.h"
#include "check/PageLinks.h"
#include "fetch/RequestRelease.h"
#include "fetch/myhttpget.h"
#include "records/LinkRecord.h"
#include "regex/TRegExp.h"

#include <QPointer>
#include <QTimer>

CheckTarget CheckTarget::Of(const LinkRecord &record, int rowHint)
{
    return CheckTarget{record.id, record.linkmeurl, record.myurl, record.linkmekeyword, record.linkmeoutlinks,
                       rowHint};
}

CheckRun::CheckRun(QObject *requestOwner, QObject *parent)
    : QObject(parent),
      LinkPattern(LinkPatternText()),
      Agents(std::begin(AllAgents), std::end(AllAgents)),
      requestOwner_(requestOwner),
      shared_(new TRegExp(this))
{
}

CheckRun::~CheckRun()
{
    // Workers still asking robots.txt give up at once.
    if (robots_)
        robots_->Cancel();
}

void CheckRun::NewRobotsAnswers()
{
    if (robots_)
        robots_->Cancel();
    robots_ = std::make_shared<RobotsCache>();
}

void CheckRun::StartAll()
{
    NewRobotsAnswers();
    Next = 0;
    Done = 0;
    Total = int(Agents.size()) * (Count ? Count() : 0);
}

void CheckRun::StartOne()
{
    NewRobotsAnswers();
    Next = 0;
    Done = 0;
    Total = int(Agents.size());
}

std::optional<CheckTarget> CheckRun::TakeNext()
{
    const int position = Next;
    std::optional<CheckTarget> target = At ? At(position) : std::nullopt;
    if (target)
        Next = position + 1;
    return target;
}

bool CheckRun::AllDispatched() const
{
    return Next > (Count ? Count() : 0) - 1;
}

void CheckRun::Launch(const CheckTarget &target)
{
    const quint64 launch = ++lastLaunch_;
    launched_.insert(launch, Launched{target, 0, 0});
    if (Order == Fanout::OneAfterAnother) {
        StartAgent(launch);
        return;
    }
    for (qsizetype i = 0; i < Agents.size(); ++i)
        StartAgent(launch);
}

void CheckRun::StartAgent(quint64 launch)
{
    auto it = launched_.find(launch);
    if (it == launched_.end() || it->started >= Agents.size())
        return;
    const Agent agent = Agents.at(it->started++);
    const CheckTarget target = it->target;

    auto *request = new Tmyhttpget(requestOwner_);
    // Every request sets UseCache to false, so no cached copy is ever checked.
    request->UseCache = false;
    request->Agent = AgentText(agent);
    request->Mode = ModeOf(agent);
    request->TargetUrl = target.targetUrl;
    request->Keyword = target.keyword;
    request->Tag = target.limit;
    request->URL = target.partnerUrl;
    request->RowIndex = target.rowHint;
    request->RecordId = target.recordId;
    request->Launch = launch;
    if (Details && !robots_)
        NewRobotsAnswers();
    request->BodyJob = JudgedSearchJob(
        LinkSearchJob(LinkPattern, target.partnerUrl,
                      Details ? std::optional<DetailRequest>(
                                    DetailRequest{agent, target.targetUrl, robots_, request->Agent})
                              : std::nullopt),
        JudgeRequest{target.targetUrl, target.keyword, target.limit});
    if (OnDone)
        request->OnDoneString = OnDone;
    else
        request->OnDoneString = [this](QObject *s, const QByteArray &body) { OwnDone(s, body); };
    if (OnError)
        request->OnError = OnError;
    else
        request->OnError = [this](QObject *s) { OwnError(s); };
    try {
        request->StartFetch();
    } catch (...) {
        delete request;
        throw;
    }
}

namespace {

CheckResult ResultOf(const Tmyhttpget &request, bool fetched, const CheckVerdict &verdict)
{
    CheckResult r;
    r.recordId = request.RecordId;
    r.rowHint = request.RowIndex;
    r.agent = AgentOfMode(request.Mode).value_or(Agent::Browser);
    r.url = request.URL;
    r.fetched = fetched;
    r.verdict = verdict;
    return r;
}

}

CheckResult CheckRun::Succeeded(const Tmyhttpget &request, const PreparedPage &page)
{
    CheckResult r = ResultOf(request, true,
                             page.verdict ? *page.verdict
                                          : JudgePage(page.links, request.TargetUrl, request.Keyword, request.Tag));
    r.health = page.health;
    Ended(request, r);
    return r;
}

CheckResult CheckRun::Failed(const Tmyhttpget &request)
{
    CheckResult r = ResultOf(request, false, FailedVerdict());
    if (Details)
        r.health = FetchDetail(DetailRequest{r.agent, request.TargetUrl, nullptr, request.Agent}, request.URL, {}, {},
                               request.FetchInfo);
    Ended(request, r);
    return r;
}

void CheckRun::Ended(const Tmyhttpget &request, const CheckResult &result)
{
    ++Done;
    emit ResultReady(result);
    if (Done == Total)
        emit Finished();

    auto it = launched_.find(request.Launch);
    if (it == launched_.end())
        return;
    ++it->ended;
    if (it->ended >= Agents.size()) {
        const QString id = it->target.recordId;
        launched_.erase(it);
        emit RecordDone(id);
    } else if (Order == Fanout::OneAfterAnother) {
        // Started from the event loop, not from inside the handler that is
        // still ending this request.
        const quint64 launch = request.Launch;
        QTimer::singleShot(0, this, [this, launch] {
            try {
                StartAgent(launch);
            } catch (...) {
                // The record's other agents cannot run: it ends here, so
                // that whoever paces the run is not left waiting for it.
                const auto it = launched_.find(launch);
                if (it != launched_.end()) {
                    const QString id = it->target.recordId;
                    launched_.erase(it);
                    emit RecordDone(id);
                }
            }
        });
    }
}

void CheckRun::OwnDone(QObject *sender, const QByteArray &body)
{
    TRequestRelease release{sender};
    auto *request = qobject_cast<Tmyhttpget *>(sender);
    if (!request)
        return;
    Succeeded(*request, PreparedPageOf(*request, body, *shared_, LinkPattern, ProcessEventsOnce));
}

void CheckRun::OwnError(QObject *sender)
{
    TRequestRelease release{sender};
    if (auto *request = qobject_cast<Tmyhttpget *>(sender))
        Failed(*request);
}
