// CheckRun without a window: requests per record and agent, identity by
// record id, counting and typed verdicts, against a partner site on 127.0.0.1.
#include "check/CheckRun.h"
#include "check/Links.h"
#include "check/PageLinks.h"
#include "fetch/myhttpget.h"
#include "support/LocalServer.h"
#include "support/Wait.h"

#include <gtest/gtest.h>
#include <map>
#include <mutex>

namespace {

const QString Target = QStringLiteral("http://me.example.com/");

std::string Anchor(const std::string &href, const std::string &text)
{
    return "<a href=\"" + href + "\">" + text + "</a>\n";
}

class CheckRunCore : public ::testing::Test {
protected:
    void SetUp() override
    {
        server_.server.Get(".*", [this](const httplib::Request &req, httplib::Response &res) {
            const std::string agent = req.get_header_value("User-Agent");
            if (req.path == "/robots.txt") {
                res.status = 404;   // no rules: everything allowed
                return;
            }
            {
                std::lock_guard<std::mutex> lock(mutex_);
                log_.push_back(req.path + " " + agent.substr(0, 11));
                maxParallel_ = std::max(maxParallel_, ++parallel_[req.path]);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(req.path == "/slow" ? 300 : 20));
            {
                std::lock_guard<std::mutex> lock(mutex_);
                --parallel_[req.path];
            }
            const bool baidu = agent.find("Baiduspider") != std::string::npos;
            if (req.path == "/good" || req.path == "/slow")
                res.set_content(Anchor("http://other.example/", "x") + Anchor(Target.toStdString(), "我的站"),
                                "text/html");
            else if (req.path == "/no-baidu" && !baidu)
                res.set_content(Anchor(Target.toStdString(), "我的站"), "text/html");
            else if (req.path == "/none")
                res.set_content(Anchor("http://other.example/", "x"), "text/html");
            else
                res.status = 404;   // no body: the fetch fails
        });
        server_.Start();
        run_.Count = [this] { return int(records_.size()); };
        run_.At = [this](int i) -> std::optional<CheckTarget> {
            if (i < 0 || i >= records_.size())
                return std::nullopt;
            return records_[i];
        };
        QObject::connect(&run_, &CheckRun::ResultReady, [this](const CheckResult &r) { results_.push_back(r); });
        QObject::connect(&run_, &CheckRun::RecordDone, [this](const QString &id) { recordsDone_ << id; });
        QObject::connect(&run_, &CheckRun::Finished, [this] { ++finished_; });
    }
    void AddRecord(const QString &id, const std::string &path, const QString &keyword = QStringLiteral("我的站"))
    {
        records_.push_back(CheckTarget{id, server_.Url(QString::fromStdString(path)), Target, keyword,
                                       QStringLiteral("30"), int(records_.size())});
    }
    // The verdict texts of one record, browser / Googlebot / Baiduspider.
    QStringList Verdicts(const QString &id) const
    {
        QStringList out(3);
        for (const CheckResult &r : results_)
            if (r.recordId == id)
                out[ModeOf(r.agent)] = r.verdict.Text();
        return out;
    }
    // Dispatches every record of the list, as a caller that paces the run.
    void DispatchAll()
    {
        run_.StartAll();
        while (std::optional<CheckTarget> next = run_.TakeNext())
            run_.Launch(*next);
    }

    LocalServer server_;
    std::mutex mutex_;
    std::vector<std::string> log_;
    std::map<std::string, int> parallel_;
    int maxParallel_ = 0;
    QObject owner_;
    CheckRun run_{&owner_};
    QList<CheckTarget> records_;
    std::vector<CheckResult> results_;
    QStringList recordsDone_;
    int finished_ = 0;
};

TEST_F(CheckRunCore, EveryRecordGetsATypedVerdictPerAgentAndTheRunCompletes)
{
    AddRecord("1", "/good");
    AddRecord("2", "/no-baidu");
    AddRecord("3", "/none");
    AddRecord("4", "/good", QStringLiteral("别的词"));
    DispatchAll();
    EXPECT_EQ(run_.Total, 12);
    EXPECT_TRUE(run_.AllDispatched());
    ASSERT_TRUE(WaitUntil([&] { return finished_ == 1; }));
    EXPECT_EQ(run_.Done, 12);
    EXPECT_EQ(Verdicts("1"), (QStringList{"正常", "正常", "正常"}));
    EXPECT_EQ(Verdicts("2"), (QStringList{"正常", "正常", "访问失败"})) << "one agent failed";
    EXPECT_EQ(Verdicts("3"), (QStringList{"无反链", "无反链", "无反链"}));
    EXPECT_EQ(Verdicts("4"), (QStringList{"关键词不对", "关键词不对", "关键词不对"}));
    for (const CheckResult &r : results_) {
        EXPECT_EQ(r.fetched, r.verdict.kind != VerdictKind::FetchFailed);
        EXPECT_EQ(r.url, records_[r.rowHint].partnerUrl);
    }
    recordsDone_.sort();
    EXPECT_EQ(recordsDone_, (QStringList{"1", "2", "3", "4"}));
    EXPECT_TRUE(owner_.findChildren<Tmyhttpget *>().isEmpty()) << "every request is freed";
}

TEST_F(CheckRunCore, ARecordDeletedMidRunKeepsItsOwnResultsAndTheRunEndsAtTheListEnd)
{
    AddRecord("1", "/slow");
    AddRecord("2", "/none");
    AddRecord("3", "/good");
    run_.StartAll();
    run_.Launch(*run_.TakeNext());
    // Record 1 is deleted while its pages are on their way; the list moves up.
    records_.removeFirst();
    while (std::optional<CheckTarget> next = run_.TakeNext())
        run_.Launch(*next);
    EXPECT_EQ(run_.Next, 2) << "position 2 no longer exists";
    ASSERT_TRUE(WaitUntil([&] { return run_.Done == 6; }));
    Pump(400);
    EXPECT_EQ(Verdicts("1"), (QStringList{"正常", "正常", "正常"})) << "still named by its own id";
    EXPECT_EQ(Verdicts("3"), (QStringList{"正常", "正常", "正常"}));
    EXPECT_EQ(Verdicts("2"), QStringList(3)) << "record 2 was skipped by the shift, never misattributed";
    EXPECT_EQ(results_.size(), 6u);
}

TEST_F(CheckRunCore, OneAfterAnotherFetchesARecordsAgentsInTurn)
{
    run_.Order = Fanout::OneAfterAnother;
    AddRecord("1", "/good");
    DispatchAll();
    ASSERT_TRUE(WaitUntil([&] { return finished_ == 1; }));
    EXPECT_EQ(maxParallel_, 1) << "never two requests of one record at once";
    std::lock_guard<std::mutex> lock(mutex_);
    ASSERT_EQ(log_.size(), 3u);
    EXPECT_EQ(log_[0], "/good Mozilla/4.0");
    EXPECT_EQ(log_[1], "/good Mozilla/5.0");
    EXPECT_EQ(log_[2], "/good Baiduspider");
}

TEST_F(CheckRunCore, OnlyTheChosenAgentsAreChecked)
{
    run_.Agents = {Agent::Googlebot};
    AddRecord("1", "/no-baidu");
    AddRecord("2", "/none");
    DispatchAll();
    EXPECT_EQ(run_.Total, 2);
    ASSERT_TRUE(WaitUntil([&] { return finished_ == 1; }));
    ASSERT_EQ(results_.size(), 2u);
    for (const CheckResult &r : results_)
        EXPECT_EQ(r.agent, Agent::Googlebot);
    EXPECT_EQ(Verdicts("1")[1], QStringLiteral("正常"));
    EXPECT_EQ(Verdicts("2")[1], QStringLiteral("无反链"));
}

// The worker judges the page and lets its links go: a page of many links is
// then never walked nor freed on the window's thread.
TEST(JudgedSearchJob, ThePageCarriesTheVerdictOfItsLinksAndNoLinks)
{
    const QByteArray body = QByteArray::fromStdString(Anchor("http://a.example/", "a") + Anchor("http://b.example/", "b") +
                                                      Anchor(Target.toStdString(), "我的站"));
    const QString page = QStringLiteral("http://partner.example/");
    const TBodyJob search = LinkSearchJob(LinkPatternText(), page);
    const QList<LinkItem> links = std::any_cast<PreparedPage>(search(body, {})).links;
    ASSERT_EQ(links.size(), 3);
    const struct {
        const char *keyword, *limit;
        VerdictKind kind;
    } cases[] = {
        {"我的站", "30", VerdictKind::Normal},
        {"我的站", "2", VerdictKind::OverLimit},
        {"别的字", "30", VerdictKind::WrongKeyword},
    };
    for (const auto &c : cases) {
        const JudgeRequest judge{Target, QString::fromUtf8(c.keyword), QString::fromUtf8(c.limit)};
        const PreparedPage judged = std::any_cast<PreparedPage>(JudgedSearchJob(search, judge)(body, {}));
        ASSERT_TRUE(judged.verdict.has_value()) << c.limit;
        EXPECT_EQ(judged.verdict->kind, c.kind) << c.keyword << " " << c.limit;
        EXPECT_EQ(*judged.verdict, JudgePage(links, judge.targetUrl, judge.keyword, judge.limit));
        EXPECT_TRUE(judged.links.isEmpty());
    }
}

}
