// Three agents of one record: three fetches of one 100 KB page in a row,
// each with its own User-Agent and started when the one before has ended,
// against a loopback server behind a proxy that holds every NEW connection
// for 20 ms before passing it on (what setting up a connection costs on a
// real network). With connections kept (reuse:1) only the first fetch of a
// record should pay those 20 ms; without (reuse:0) every fetch does.
//
//   build/bench/bench_fetch_reuse --benchmark_counters_tabular=true
//
// Kept connections are dropped between records, as if each record were on
// a host of its own; TLS sessions stay in the share, as they would for a
// host seen before. conns_per_record counts the connections the proxy
// accepted; fetchN_ms is the mean wall time of the record's N-th fetch.
#include "fetch/CurlShare.h"
#include "fetch/HTTPGet.h"
#include "fetch/HTTPGetThread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <atomic>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr auto kConnectDelay = std::chrono::milliseconds(20);
constexpr size_t kPageBytes = 100 * 1024;

const char *const kCert = QUENVARO_TEST_DATA "/fetch_tls_cert.pem";
const char *const kKey = QUENVARO_TEST_DATA "/fetch_tls_key.pem";

// Relayed pieces go out at once: with Nagle's algorithm the last piece of
// an answer waits for the client's delayed ACK (up to 40 ms).
void NoDelay(int fd)
{
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

int ListenOnLoopback(int &port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    listen(fd, 64);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len);
    port = ntohs(addr.sin_port);
    return fd;
}

int ConnectToLoopback(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Passes bytes between a client and the upstream port; each accepted
// connection waits kConnectDelay before its upstream connection is made.
class SlowConnectProxy {
public:
    explicit SlowConnectProxy(int upstreamPort) : upstream_(upstreamPort)
    {
        listenFd_ = ListenOnLoopback(port_);
        acceptor_ = std::thread([this] {
            for (;;) {
                const int client = accept(listenFd_, nullptr, nullptr);
                if (client < 0)
                    return;
                ++accepted_;
                std::lock_guard<std::mutex> lock(mutex_);
                relays_.emplace_back([this, client] { Relay(client); });
            }
        });
    }
    ~SlowConnectProxy()
    {
        stop_ = true;
        shutdown(listenFd_, SHUT_RDWR);   // wakes accept
        acceptor_.join();
        close(listenFd_);
        for (std::thread &t : relays_)
            t.join();
    }
    int Port() const { return port_; }
    int Accepted() const { return accepted_; }

private:
    void Relay(int client)
    {
        std::this_thread::sleep_for(kConnectDelay);
        const int server = ConnectToLoopback(upstream_);
        NoDelay(client);
        if (server >= 0)
            NoDelay(server);
        pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        char buf[64 * 1024];
        while (server >= 0 && !stop_) {
            if (poll(fds, 2, 100) <= 0)
                continue;
            bool closed = false;
            for (int i = 0; i < 2 && !closed; ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                const ssize_t n = read(fds[i].fd, buf, sizeof buf);
                if (n <= 0) {
                    closed = true;
                    break;
                }
                for (ssize_t off = 0; off < n;) {
                    const ssize_t w = write(fds[1 - i].fd, buf + off, static_cast<size_t>(n - off));
                    if (w <= 0) {
                        closed = true;
                        break;
                    }
                    off += w;
                }
            }
            if (closed)
                break;
        }
        close(client);
        if (server >= 0)
            close(server);
    }

    int upstream_;
    int port_ = 0;
    int listenFd_ = -1;
    std::atomic<int> accepted_{0};
    std::atomic<bool> stop_{false};
    std::thread acceptor_;
    std::mutex mutex_;
    std::vector<std::thread> relays_;
};

class PageServer {
public:
    explicit PageServer(bool tls) : page_(kPageBytes, 'x')
    {
        if (tls)
            server_ = std::make_unique<httplib::SSLServer>(kCert, kKey);
        else
            server_ = std::make_unique<httplib::Server>();
        server_->set_tcp_nodelay(true);   // as in bench_fetch
        server_->Get("/page", [this](const httplib::Request &, httplib::Response &res) {
            res.set_content(page_, "text/html");
        });
        port_ = server_->bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_->listen_after_bind(); });
        while (!server_->is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~PageServer()
    {
        CurlShare::CloseIdle();   // the stop waits for idle keep-alive connections otherwise
        server_->stop();
        thread_.join();
    }
    int Port() const { return port_; }

private:
    std::string page_;
    std::unique_ptr<httplib::Server> server_;
    int port_ = 0;
    std::thread thread_;
};

// One fetch, started when nothing else runs; its wall time in milliseconds.
double FetchOnce(const QString &url, const QString &agent, int &failed)
{
    QElapsedTimer clock;
    clock.start();
    THTTPGet g(nullptr);
    g.URL = url;
    g.Agent = agent;
    bool ended = false;
    g.OnDoneString = [&](QObject *, const QByteArray &body) {
        failed += body.size() == static_cast<int>(kPageBytes) ? 0 : 1;
        ended = true;
    };
    g.OnError = [&](QObject *) {
        ++failed;
        ended = true;
    };
    g.StartFetch();
    while (!ended)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return clock.nsecsElapsed() / 1e6;
}

void BM_ThreeAgentsOfOneRecord(benchmark::State &state)
{
    const bool tls = state.range(0) != 0;
    PageServer server(tls);
    SlowConnectProxy proxy(server.Port());
    THTTPGetThread::Limits().CaFile = QString::fromLatin1(kCert);
    CurlShare::SetReuse(state.range(1) != 0);
    const QString url = QStringLiteral("%1://127.0.0.1:%2/page")
                            .arg(QLatin1String(tls ? "https" : "http"), QString::number(proxy.Port()));
    const QString agents[3] = {QStringLiteral("Vantrel HTTPGet"),
                               QStringLiteral("Mozilla/5.0 (compatible; Baiduspider/2.0)"),
                               QStringLiteral("Mozilla/5.0 (compatible; Googlebot/2.1)")};
    double fetchMs[3] = {0, 0, 0};
    int failed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        CurlShare::CloseIdle();   // a record of its own: a host not connected yet
        state.ResumeTiming();
        for (int i = 0; i < 3; ++i)
            fetchMs[i] += FetchOnce(url, agents[i], failed);
    }
    CurlShare::SetReuse(true);
    const double n = static_cast<double>(state.iterations());
    state.counters["fetch1_ms"] = fetchMs[0] / n;
    state.counters["fetch2_ms"] = fetchMs[1] / n;
    state.counters["fetch3_ms"] = fetchMs[2] / n;
    state.counters["conns_per_record"] = proxy.Accepted() / n;
    state.counters["failed"] = failed;
}
BENCHMARK(BM_ThreeAgentsOfOneRecord)
    ->ArgNames({"https", "reuse"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
