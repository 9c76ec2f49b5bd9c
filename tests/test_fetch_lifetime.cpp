// The fetch component and the hand-over to the GUI thread: defaults,
// one worker at a time, stop requests, handlers that free their component,
// components freed while fetching, and ending the process with fetches in
// flight.
#include "fetch/myhttpget.h"
#include "support/FetchServers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>

namespace {

using namespace FetchSupport;

// ---- the component ------------------------------------------------------------

TEST_F(FetchTest, ComponentDefaultsAndContextFields)
{
    Tmyhttpget g(nullptr);
    EXPECT_EQ(g.AcceptTypes, QStringLiteral("*/*"));
    EXPECT_EQ(g.Agent, QStringLiteral("Vantrel HTTPGet"));
    EXPECT_TRUE(g.URL.isEmpty() && g.UserName.isEmpty() && g.Password.isEmpty() && g.PostQuery.isEmpty() &&
                g.Referer.isEmpty() && g.TargetUrl.isEmpty() && g.Keyword.isEmpty() && g.Tag.isEmpty());
    EXPECT_FALSE(g.UseCache || g.WaitThread || g.Succeeded);
    EXPECT_EQ(g.Worker, nullptr);
    EXPECT_EQ(g.RowIndex, 0);
    EXPECT_EQ(g.Mode, 0);
    EXPECT_FALSE(g.OnProgress || g.OnDoneString || g.OnError);
}

TEST_F(FetchTest, StartFetchAlwaysProcessesPendingEventsAndStartsOneWorkerAtATime)
{
    FetchServer server;
    THTTPGet g(nullptr);
    Outcome o;
    Attach(g, o);
    g.URL = server.Url("/slow");

    bool ran = false;
    QMetaObject::invokeMethod(qApp, [&] { ran = true; }, Qt::QueuedConnection);
    g.StartFetch();
    EXPECT_TRUE(ran);
    THTTPGetThread *first = g.Worker;
    ASSERT_NE(first, nullptr);

    // A second start while the first runs: nothing new, later settings unused,
    // and pending events still run.
    g.URL = server.Url("/page");
    ran = false;
    QMetaObject::invokeMethod(qApp, [&] { ran = true; }, Qt::QueuedConnection);
    g.StartFetch();
    EXPECT_TRUE(ran);
    EXPECT_EQ(g.Worker, first);

    ASSERT_TRUE(QTest::qWaitFor([&] { return o.Ends() > 0; }, kWaitMs));
    EXPECT_EQ(g.Worker, nullptr);
    EXPECT_TRUE(g.Succeeded);
    EXPECT_EQ(o.body.size(), 5000);   // the /slow body, not /page
    QTest::qWait(100);
    EXPECT_EQ(o.Ends(), 1);
    int slowRequests = 0, pageRequests = 0;
    for (const SeenRequest &r : server.Seen()) {
        slowRequests += r.target == "/slow";
        pageRequests += r.target == "/page";
    }
    EXPECT_EQ(slowRequests, 1);
    EXPECT_EQ(pageRequests, 0);

    // The same component serves a later fetch with the new address.
    g.StartFetch();
    ASSERT_TRUE(QTest::qWaitFor([&] { return o.Ends() > 1; }, kWaitMs));
    EXPECT_EQ(o.body, QByteArray("<html>hello</html>"));
}

TEST_F(FetchTest, StopInTheReadLoopEndsWithOnError)
{
    FetchServer server;
    THTTPGet g(nullptr);
    Outcome o;
    Attach(g, o);
    g.OnProgress = [&g](QObject *, int, int) { g.StopFetch(); };
    g.URL = server.Url("/endless");
    g.StartFetch();
    ASSERT_TRUE(QTest::qWaitFor([&] { return o.Ends() > 0; }, kWaitMs));
    EXPECT_EQ(o.errors, 1);
    EXPECT_FALSE(g.Succeeded);
    QTest::qWait(50);
    EXPECT_EQ(o.Ends(), 1);

    // StopFetch on an idle component does nothing.
    g.StopFetch();
    EXPECT_EQ(g.Worker, nullptr);
}

TEST_F(FetchTest, HandlersMayFreeTheComponentAndProcessEvents)
{
    FetchServer server;
    int done = 0, errors = 0;
    const QString urls[] = {server.Url("/page"), server.Url("/empty"), server.Url("/slow"),
                            server.Url("/missing"), QStringLiteral("http://127.0.0.1:%1/").arg(DeadPort())};
    for (const QString &url : urls) {
        auto *g = new Tmyhttpget(nullptr);
        g->URL = url;
        g->OnDoneString = [&](QObject *sender, const QByteArray &) {
            QCoreApplication::processEvents();   // other ends may run in here
            ++done;
            delete sender;
        };
        g->OnError = [&](QObject *sender) {
            QCoreApplication::processEvents();
            ++errors;
            delete sender;
        };
        g->StartFetch();
    }
    // No handlers at all: the result is dropped silently.
    QPointer<THTTPGet> silent = new THTTPGet(nullptr);
    silent->URL = server.Url("/page");
    silent->StartFetch();
    ASSERT_TRUE(QTest::qWaitFor([&] { return done + errors == 5 && !silent->Worker; }, kWaitMs));
    EXPECT_EQ(done, 3);
    EXPECT_EQ(errors, 2);
    delete silent;
}

TEST_F(FetchTest, ComponentFreedWhileFetchingIsNeverCalledAndItsWorkerEnds)
{
    SilentListener silent;
    int calls = 0;
    auto *window = new QObject;
    for (int i = 0; i < 3; ++i) {
        auto *g = new Tmyhttpget(window);
        g->URL = silent.Url();
        g->OnDoneString = [&](QObject *, const QByteArray &) { ++calls; };
        g->OnError = [&](QObject *) { ++calls; };
        g->StartFetch();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return silent.Accepted() == 3; }, kWaitMs));
    delete window;
    // Each worker closes its connection once it has stopped.
    EXPECT_TRUE(QTest::qWaitFor([&] { return silent.Closed() == 3; }, kWaitMs));
    QTest::qWait(50);
    EXPECT_EQ(calls, 0);

    // Freed while the worker waits to hand its end over: the queued end is
    // dropped and the worker goes on.
    FetchServer server;
    auto *g = new THTTPGet(nullptr);
    g->URL = server.Url("/page");
    g->OnDoneString = [&](QObject *, const QByteArray &) { ++calls; };
    g->OnError = [&](QObject *) { ++calls; };
    g->StartFetch();
    for (int i = 0; i < 200 && server.Seen().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));   // the end is queued by now
    ASSERT_NE(g->Worker, nullptr);
    const std::weak_ptr<THTTPGetThread> worker = g->Worker->weak_from_this();
    delete g;
    // Let go without this thread running its events again (as at exit): the
    // worker ends and is freed on its own.
    for (int i = 0; i < kWaitMs / 5 && !worker.expired(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(worker.expired());
    QTest::qWait(50);
    EXPECT_EQ(calls, 0);
}

// Freeing the owner of 50 fetches in flight (as closing the window does)
// against a server that never answers: the process must end promptly. Runs
// itself as a child process.
TEST(FetchShutdown, ClosingWindowWith50FetchesInFlightEndsTheProcess)
{
    if (qEnvironmentVariableIsSet("QUENVARO_FETCH_CHILD")) {
        SilentListener silent;
        auto *window = new QObject;
        for (int i = 0; i < 50; ++i) {
            auto *g = new Tmyhttpget(window);
            g->URL = silent.Url();
            g->OnError = [window](QObject *) { window->setObjectName(QStringLiteral("late")); };
            g->StartFetch();
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return silent.Accepted() == 50; }, kWaitMs));
        fputs("closing\n", stdout);
        fflush(stdout);
        delete window;
        return;
    }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUENVARO_FETCH_CHILD"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=FetchShutdown.ClosingWindowWith50FetchesInFlightEndsTheProcess")});
    ASSERT_TRUE(child.waitForStarted(kWaitMs));
    QByteArray out;
    QElapsedTimer startup;
    startup.start();
    while (!out.contains("closing\n") && !startup.hasExpired(kWaitMs * 2) && child.state() == QProcess::Running) {
        child.waitForReadyRead(100);
        out += child.readAllStandardOutput();
    }
    ASSERT_TRUE(out.contains("closing\n")) << out.toStdString();
    QElapsedTimer closing;
    closing.start();
    const bool ended = child.waitForFinished(10000);
    const qint64 ms = closing.elapsed();
    if (!ended)
        child.kill(), child.waitForFinished();
    ASSERT_TRUE(ended) << "hung after the window closed";
    EXPECT_LT(ms, 2000);
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << (out + child.readAll() + child.readAllStandardError()).toStdString();
}

} // namespace
