#pragma once

// Servers and helpers of the fetch tests: a server with every kind of
// answer, a listener that never answers, a port nobody listens on, and what
// a component raised.
#include "fetch/HTTPGet.h"
#include "fetch/HTTPGetThread.h"
#include "support/LocalServer.h"

#include <QTest>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace FetchSupport {


constexpr int kWaitMs = 15000;   // upper bound of every wait; passing runs take far less

// ---- what the server saw ------------------------------------------------

struct SeenRequest {
    std::string method, target, version, body;
    httplib::Headers headers;
    bool Has(const char *name) const { return headers.count(name) > 0; }
    std::string Header(const char *name) const
    {
        auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
};

inline std::string Pattern(size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>('a' + i % 26);
    return s;
}

// "/endless" streams until the client goes away; "/stall" sends 100 bytes,
// then nothing until the test ends. Both stop when `release` is set, so a
// server can stop while a client still reads them.
inline void AddSlowPages(httplib::Server &s, const std::atomic<bool> &release)
{
    s.Get("/endless", [&release](const auto &, auto &res) {
        res.set_chunked_content_provider("text/plain", [&release](size_t, httplib::DataSink &sink) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return !release && sink.write(Pattern(4096).data(), 4096);
        });
    });
    s.Get("/stall", [&release](const auto &, auto &res) {
        res.set_chunked_content_provider("text/plain", [&release](size_t offset, httplib::DataSink &sink) {
            if (offset == 0)
                return sink.write(Pattern(100).data(), 100);
            for (int i = 0; i < 500 && !release; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            sink.done();
            return true;
        });
    });
}

// One server with every kind of answer the tests need; records each request
// before it is routed.
class FetchServer {
public:
    FetchServer()
    {
        auto &s = local.server;
        s.set_pre_routing_handler([this](const httplib::Request &req, httplib::Response &) {
            std::lock_guard<std::mutex> lock(mutex_);
            seen_.push_back({req.method, req.target, req.version, req.body, req.headers});
            return httplib::Server::HandlerResponse::Unhandled;
        });
        s.Get("/page", [](const auto &, auto &res) { res.set_content("<html>hello</html>", "text/html"); });
        s.Get("/missing", [](const auto &, auto &res) {
            res.status = 404;
            res.set_content("no such page", "text/html");
        });
        s.Get("/empty", [](const auto &, auto &res) { res.set_content("", "text/html"); });
        s.Get("/nocontent", [](const auto &, auto &res) { res.status = 204; });
        s.Get("/r1", [](const auto &, auto &res) { res.set_redirect("/r2", 302); });
        s.Get("/r2", [](const auto &, auto &res) { res.set_redirect("/page", 301); });
        s.Get("/loop", [](const auto &, auto &res) { res.set_redirect("/loop", 302); });
        s.Get("/zeros", [](const auto &, auto &res) {
            res.set_content(std::string("a\0b\0\0c", 6), "application/octet-stream");
        });
        s.Get("/big", [](const auto &, auto &res) { res.set_content(Pattern(100 * 1024), "text/plain"); });
        // Five pieces with pauses, no Content-Length.
        s.Get("/slow", [](const auto &, auto &res) {
            auto piece = std::make_shared<int>(0);
            res.set_chunked_content_provider("text/plain", [piece](size_t, httplib::DataSink &sink) {
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
                sink.write(Pattern(1000).data(), 1000);
                if (++*piece == 5)
                    sink.done();
                return true;
            });
        });
        // Announces 10000 bytes, sends 3000, closes.
        s.Get("/cut", [](const auto &, auto &res) {
            res.set_content_provider(10000, "text/plain", [](size_t, size_t, httplib::DataSink &sink) {
                sink.write(Pattern(3000).data(), 3000);
                return false;
            });
        });
        AddSlowPages(s, release_);
        s.Post("/form", [](const auto &req, auto &res) { res.set_content("got " + req.body, "text/plain"); });
        s.Get("/banner", [](const auto &, auto &res) {
            res.set_content("<html><body>Banner text</body></html>", "text/html");
        });
        s.Get("/elsewhere", [this](const auto &, auto &res) { res.set_redirect(redirectTo, 302); });
        local.Start();
    }
    ~FetchServer()
    {
        release_ = true;
        local.Stop();
    }
    QString Url(const char *path) const { return local.Url(QString::fromLatin1(path)); }
    std::vector<SeenRequest> Seen()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return seen_;
    }
    SeenRequest Last()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return seen_.empty() ? SeenRequest{} : seen_.back();
    }

    LocalServer local;
    std::string redirectTo;   // where /elsewhere points; set before the fetch

private:
    std::mutex mutex_;
    std::vector<SeenRequest> seen_;
    std::atomic<bool> release_{false};
};

// A port nobody listens on: bound once, then closed.
inline int DeadPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len);
    close(fd);
    return ntohs(addr.sin_port);
}

// Accepts connections and never answers; counts them and notices when the
// client side has closed them.
class SilentListener {
public:
    SilentListener()
    {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
        listen(fd_, 128);
        socklen_t len = sizeof addr;
        getsockname(fd_, reinterpret_cast<sockaddr *>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] {
            for (;;) {
                const int c = accept(fd_, nullptr, nullptr);
                if (c < 0)
                    return;
                std::lock_guard<std::mutex> lock(mutex_);
                accepted_.push_back(c);
            }
        });
    }
    ~SilentListener()
    {
        shutdown(fd_, SHUT_RDWR);   // wakes accept
        thread_.join();
        close(fd_);
        for (int c : accepted_)
            close(c);
    }
    QString Url() const { return QStringLiteral("http://127.0.0.1:%1/").arg(port_); }
    int Accepted()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return static_cast<int>(accepted_.size());
    }
    // Connections whose client end is closed (after reading what they sent).
    int Closed()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        int closed = 0;
        for (int c : accepted_) {
            char buf[4096];
            ssize_t n;
            while ((n = recv(c, buf, sizeof buf, MSG_DONTWAIT)) > 0) {
            }
            closed += n == 0 ? 1 : 0;
        }
        return closed;
    }

private:
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::vector<int> accepted_;
};

// ---- what the component raised --------------------------------------------

struct Outcome {
    int done = 0, errors = 0;
    QByteArray body;
    QObject *sender = nullptr;
    struct Step {
        QObject *sender;
        int total, readed;
        bool afterEnd;
    };
    std::vector<Step> progress;
    int Ends() const { return done + errors; }
};

inline void Attach(THTTPGet &g, Outcome &o, bool withProgress = false)
{
    g.OnDoneString = [&o](QObject *s, const QByteArray &r) {
        ++o.done;
        o.body = r;
        o.sender = s;
    };
    g.OnError = [&o](QObject *s) {
        ++o.errors;
        o.sender = s;
    };
    if (withProgress)
        g.OnProgress = [&o](QObject *s, int total, int readed) {
            o.progress.push_back({s, total, readed, o.Ends() > 0});
        };
}

// Fetches one address with a fresh component and waits for its end.
inline Outcome Fetch(const QString &url, const std::function<void(THTTPGet &)> &setup = {})
{
    THTTPGet g(nullptr);
    Outcome o;
    Attach(g, o);
    g.URL = url;
    if (setup)
        setup(g);
    g.StartFetch();
    EXPECT_TRUE(QTest::qWaitFor([&] { return o.Ends() > 0; }, kWaitMs)) << url.toStdString();
    return o;
}

// Lowered bounds for one test; the defaults come back afterwards.
class FetchTest : public ::testing::Test {
protected:
    void SetUp() override { saved_ = THTTPGetThread::Limits(); }
    void TearDown() override { THTTPGetThread::Limits() = saved_; }
    TFetchLimits &Limits() { return THTTPGetThread::Limits(); }

private:
    TFetchLimits saved_;
};


} // namespace FetchSupport
