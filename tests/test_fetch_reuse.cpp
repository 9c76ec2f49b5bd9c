// Connections kept from one fetch for the next: fetches in a row to one
// server share a connection (over TLS too), no more are kept idle than a
// server with a thread per connection can spare, a fetch that ends early
// never leaves its connection for the next one, and a connection the server
// has closed in the meantime does not fail the next fetch. The server tells the
// connections apart by the client's port.
#include "fetch/CurlShare.h"
#include "support/FetchServers.h"

#include <QCoreApplication>
#include <set>

namespace {

using namespace FetchSupport;

const QByteArray kPage = "<html>kept</html>";

QByteArray Data(const char *name)
{
    return (QStringLiteral(QUENVARO_TEST_DATA "/") + QLatin1String(name)).toLocal8Bit();
}

// Records the connection (client port) that carried each request.
class ConnServer {
public:
    explicit ConnServer(bool tls = false)
    {
        if (tls)
            server_ = std::make_unique<httplib::SSLServer>(Data("fetch_tls_cert.pem").constData(),
                                                           Data("fetch_tls_key.pem").constData());
        else
            server_ = std::make_unique<httplib::Server>();
        httplib::Server &s = *server_;
        s.set_keep_alive_max_count(1000);   // the server ends no connection by count
        s.set_pre_routing_handler([this](const httplib::Request &req, httplib::Response &) {
            std::lock_guard<std::mutex> lock(mutex_);
            ports_.push_back(req.remote_port);
            seen_.push_back({req.method, req.target, req.version, req.body, req.headers});
            return httplib::Server::HandlerResponse::Unhandled;
        });
        s.Post("/form", [](const auto &req, auto &res) { res.set_content("got " + req.body, "text/plain"); });
        s.Get("/page", [](const auto &, auto &res) { res.set_content(kPage.toStdString(), "text/html"); });
        AddSlowPages(s, release_);
        scheme_ = tls ? "https" : "http";
    }
    ~ConnServer()
    {
        release_ = true;
        CurlShare::CloseIdle();   // this cpp-httplib's stop waits for idle connections to time out
        server_->stop();
        thread_.join();
    }
    httplib::Server &Server() { return *server_; }
    void Start()
    {
        port_ = server_->bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_->listen_after_bind(); });
        for (int i = 0; i < 5000 && !server_->is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    QString Url(const char *path) const
    {
        return QStringLiteral("%1://127.0.0.1:%2%3").arg(QLatin1String(scheme_), QString::number(port_),
                                                          QLatin1String(path));
    }
    int Requests()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return static_cast<int>(ports_.size());
    }
    int Connections()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return static_cast<int>(std::set<int>(ports_.begin(), ports_.end()).size());
    }
    int PortOfRequest(int i)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return ports_.at(static_cast<size_t>(i));
    }
    SeenRequest Request(int i)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return seen_.at(static_cast<size_t>(i));
    }

private:
    std::unique_ptr<httplib::Server> server_;
    const char *scheme_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::vector<int> ports_;
    std::vector<SeenRequest> seen_;
    std::atomic<bool> release_{false};
};

class ReuseTest : public FetchTest {
protected:
    void TearDown() override
    {
        CurlShare::SetReuse(true);
        FetchTest::TearDown();
    }
};

void ExpectPage(const Outcome &o, const char *what)
{
    EXPECT_EQ(o.done, 1) << what;
    EXPECT_EQ(o.body, kPage) << what;
}

TEST_F(ReuseTest, FetchesInARowToOneServerShareOneConnection)
{
    Limits().CaFile = QString::fromLocal8Bit(Data("fetch_tls_cert.pem"));
    for (bool tls : {false, true}) {
        SCOPED_TRACE(tls ? "https" : "http");
        ConnServer server(tls);
        server.Start();
        for (int i = 0; i < 3; ++i)
            ExpectPage(Fetch(server.Url("/page")), "in a row");
        EXPECT_EQ(server.Requests(), 3);
        EXPECT_EQ(server.Connections(), 1);

        // Without the kept connection the next fetch connects anew.
        CurlShare::CloseIdle();
        ExpectPage(Fetch(server.Url("/page")), "after CloseIdle");
        EXPECT_EQ(server.Connections(), 2);

        // Reuse switched off: a connection per fetch, as before it existed.
        CurlShare::SetReuse(false);
        for (int i = 0; i < 2; ++i)
            ExpectPage(Fetch(server.Url("/page")), "reuse off");
        EXPECT_EQ(server.Connections(), 4);
        CurlShare::SetReuse(true);
    }
}

// A kept handle goes back to libcurl's defaults: nothing of a request with
// every option set shows in the plain request after it on the same
// connection.
TEST_F(ReuseTest, AKeptHandleCarriesNothingIntoTheNextRequest)
{
    ConnServer server;
    server.Start();
    const Outcome post = Fetch(server.Url("/form"), [](THTTPGet &g) {
        g.Agent.clear();
        g.AcceptTypes = QStringLiteral("text/html");
        g.UseCache = true;
        g.Referer = QStringLiteral("http://from.example/");
        g.UserName = QStringLiteral("ann");
        g.Password = QStringLiteral("pw");
        g.PostQuery = QStringLiteral("a=1");
    });
    EXPECT_EQ(post.body, QByteArray("got a=1"));
    ExpectPage(Fetch(server.Url("/page")), "plain");
    ASSERT_EQ(server.Requests(), 2);
    EXPECT_EQ(server.PortOfRequest(1), server.PortOfRequest(0)) << "not on the kept connection";
    const SeenRequest r = server.Request(1);
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.Header("User-Agent"), "Vantrel HTTPGet");
    EXPECT_EQ(r.Header("Accept"), "*/*");
    EXPECT_EQ(r.Header("Cache-Control"), "no-cache");
    EXPECT_EQ(r.Header("Pragma"), "no-cache");
    for (const char *absent : {"Referer", "Authorization", "Content-Type", "Content-Length", "Expect", "Cookie",
                               "Accept-Encoding"})
        EXPECT_FALSE(r.Has(absent)) << absent;
    EXPECT_TRUE(r.body.empty());
}

// Starts a fetch of "/page" that counts its end in `ended`, and in `good`
// when the whole page arrived.
std::unique_ptr<THTTPGet> StartPageFetch(ConnServer &server, int &ended, int &good)
{
    auto g = std::make_unique<THTTPGet>(nullptr);
    g->URL = server.Url("/page");
    g->OnDoneString = [&ended, &good](QObject *, const QByteArray &body) {
        good += body == kPage ? 1 : 0;
        ++ended;
    };
    g->OnError = [&ended](QObject *) { ++ended; };
    g->StartFetch();
    return g;
}

TEST_F(ReuseTest, ParallelFetchesToOneServerKeepOneConnectionEach)
{
    ConnServer server;
    server.Start();
    constexpr int kFetches = 30, kInFlight = 3;
    int started = 0, ended = 0, good = 0;
    std::vector<std::unique_ptr<THTTPGet>> components;
    while (ended < kFetches) {
        while (started < kFetches && started - ended < kInFlight) {
            components.push_back(StartPageFetch(server, ended, good));
            ++started;
        }
        const int target = std::min(ended + 1, kFetches);
        ASSERT_TRUE(QTest::qWaitFor([&] { return ended >= target; }, kWaitMs));
    }
    EXPECT_EQ(good, kFetches);
    EXPECT_EQ(server.Requests(), kFetches);
    // A worker gives its connection back before its end is handed over, so
    // the next fetch always finds one idle.
    EXPECT_LE(server.Connections(), kInFlight);
}

// A server that gives each connection a thread of its own, five of them:
// connections kept idle must not hold every thread while more fetches wait
// (with all ten kept, the last five would wait for the server's minute-long
// keep-alive time-out).
TEST_F(ReuseTest, KeptConnectionsLeaveAThreadPerConnectionServerRoomForMore)
{
    ConnServer server;
    server.Server().new_task_queue = [] { return new httplib::ThreadPool(5); };
    server.Server().set_keep_alive_timeout(60);
    server.Start();
    constexpr int kFetches = 10;
    std::vector<std::unique_ptr<THTTPGet>> components;
    int ended = 0, good = 0;
    for (int i = 0; i < kFetches; ++i) {
        components.push_back(StartPageFetch(server, ended, good));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended == kFetches; }, kWaitMs)) << ended << " ended";
    EXPECT_EQ(good, kFetches);
}

// A transfer cut short may leave part of its answer in the connection; the
// next fetch must get a fresh one, and keeping goes on from there.
TEST_F(ReuseTest, AFetchEndedEarlyNeverLeavesItsConnectionForTheNext)
{
    struct Case {
        const char *what, *path;
        std::function<void(TFetchLimits &)> limits;
        bool stopInProgress;
    } cases[] = {
        {"stop request", "/endless", {}, true},
        {"body cap", "/endless", [](TFetchLimits &l) { l.MaxBodyBytes = 10000; }, false},
        {"total time-out", "/endless", [](TFetchLimits &l) { l.TotalTimeoutMs = 300; }, false},
        {"stall time-out", "/stall", [](TFetchLimits &l) { l.StallTimeoutMs = 200; }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ConnServer server;
        server.Start();
        ExpectPage(Fetch(server.Url("/page")), "before");

        Limits() = TFetchLimits{};
        if (c.limits)
            c.limits(Limits());
        const Outcome early = Fetch(server.Url(c.path), [&c](THTTPGet &g) {
            if (c.stopInProgress)
                g.OnProgress = [&g](QObject *, int, int) { g.StopFetch(); };
        });
        EXPECT_EQ(early.Ends(), 1);
        Limits() = TFetchLimits{};

        ExpectPage(Fetch(server.Url("/page")), "after");
        ExpectPage(Fetch(server.Url("/page")), "after that");
        ASSERT_EQ(server.Requests(), 4);
        // The early fetch went out on the kept connection, the fetch after
        // it on a new one, which the last fetch kept using.
        EXPECT_EQ(server.PortOfRequest(1), server.PortOfRequest(0));
        EXPECT_NE(server.PortOfRequest(2), server.PortOfRequest(1));
        EXPECT_EQ(server.PortOfRequest(3), server.PortOfRequest(2));
        EXPECT_EQ(server.Connections(), 2);
    }
}

TEST_F(ReuseTest, AKeptConnectionTheServerClosedDoesNotFailTheNextFetch)
{
    // Closed while idle (the server's keep-alive time-out), and closed by
    // the server's answer itself ("Connection: close" on every second one).
    ConnServer idle;
    idle.Server().set_keep_alive_timeout(1);
    idle.Start();
    ExpectPage(Fetch(idle.Url("/page")), "first");
    QTest::qWait(1500);
    ExpectPage(Fetch(idle.Url("/page")), "after the idle close");
    EXPECT_EQ(idle.Connections(), 2);

    ConnServer counted;
    counted.Server().set_keep_alive_max_count(2);
    counted.Start();
    for (int i = 0; i < 5; ++i)
        ExpectPage(Fetch(counted.Url("/page")), "counted");
    EXPECT_EQ(counted.Connections(), 3);
}

} // namespace
