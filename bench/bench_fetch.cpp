// 1,000 fetches of a 100 KB page from a loopback server, three in flight at a
// time, over http and over https: through the fetch component (one worker
// thread per fetch, the end handed to the GUI thread), with connections kept
// between fetches (reuse:1) and without (reuse:0, a new connection and TLS
// handshake for every fetch), and the same fetches by the curl command-line
// program with --parallel --parallel-max 3, for comparison.
//
//   build/bench/bench_fetch --benchmark_counters_tabular=true --benchmark_repetitions=5
//       --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
//
// (the machine's other load moves single runs a lot: compare medians).
//
// The servers allow 100 requests per connection (cpp-httplib's own default
// is 5), as common web servers do, and send with TCP_NODELAY: without it
// cpp-httplib's TLS writes meet the client's delayed ACK and one answer in a
// few waits 40 ms. curl and the component see the same servers.
// cpu_us_per_fetch is the CPU time of this process and of the curl process
// together, servers included, per fetch: less moved by other load on the
// machine than the rate. Peak memory is getrusage's ru_maxrss: for the
// component, of this process (which also runs the loopback servers); for
// curl, of the curl processes.
#include "fetch/CurlShare.h"
#include "fetch/HTTPGet.h"
#include "fetch/HTTPGetThread.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <sys/resource.h>
#include <thread>

namespace {

constexpr int kFetches = 1000;
constexpr int kInFlight = 3;
constexpr size_t kPageBytes = 100 * 1024;

const char *const kCert = QUENVARO_TEST_DATA "/fetch_tls_cert.pem";
const char *const kKey = QUENVARO_TEST_DATA "/fetch_tls_key.pem";

class PageServer {
public:
    explicit PageServer(bool tls) : page_(kPageBytes, 'x'), tls_(tls)
    {
        if (tls)
            server_ = std::make_unique<httplib::SSLServer>(kCert, kKey);
        else
            server_ = std::make_unique<httplib::Server>();
        server_->set_keep_alive_max_count(100);
        server_->set_tcp_nodelay(true);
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
        server_->stop();
        thread_.join();
    }
    QString Url(int i) const
    {
        return QStringLiteral("%1://127.0.0.1:%2/page?i=%3")
            .arg(QLatin1String(tls_ ? "https" : "http"), QString::number(port_), QString::number(i));
    }

private:
    std::string page_;
    bool tls_;
    std::unique_ptr<httplib::Server> server_;
    int port_ = 0;
    std::thread thread_;
};

PageServer &Server(bool tls)
{
    static PageServer http(false), https(true);
    return tls ? https : http;
}

// CPU time used so far by this process (servers, GUI thread, workers) and
// by its waited-for children (curl), in microseconds.
double CpuMicros()
{
    double total = 0;
    for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage usage{};
        getrusage(who, &usage);
        total += (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e6 + usage.ru_utime.tv_usec +
                 usage.ru_stime.tv_usec;
    }
    return total;
}

double PeakRssMiB(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_maxrss / 1024.0;   // kilobytes on Linux
}

void BM_ComponentFetches(benchmark::State &state)
{
    const bool tls = state.range(0) != 0;
    PageServer &server = Server(tls);
    THTTPGetThread::Limits().CaFile = QString::fromLatin1(kCert);
    CurlShare::SetReuse(state.range(1) != 0);
    CurlShare::CloseIdle();   // no connection from an earlier run
    int failed = 0;
    const double cpuBefore = CpuMicros();
    for (auto _ : state) {
        int started = 0, ended = 0;
        while (ended < kFetches) {
            while (started < kFetches && started - ended < kInFlight) {
                auto *g = new THTTPGet(nullptr);
                g->URL = server.Url(started++);
                g->OnDoneString = [&](QObject *sender, const QByteArray &body) {
                    failed += body.size() == static_cast<int>(kPageBytes) ? 0 : 1;
                    ++ended;
                    delete sender;
                };
                g->OnError = [&](QObject *sender) {
                    ++failed;
                    ++ended;
                    delete sender;
                };
                g->StartFetch();
            }
            if (ended < kFetches)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    }
    CurlShare::SetReuse(true);
    CurlShare::CloseIdle();   // the servers' stop would wait for kept connections to time out
    state.counters["cpu_us_per_fetch"] = (CpuMicros() - cpuBefore) / (double(kFetches) * state.iterations());
    state.counters["fetches_per_s"] =
        benchmark::Counter(double(kFetches) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["peak_rss_MiB"] = PeakRssMiB(RUSAGE_SELF);
    state.counters["failed"] = failed;
}
BENCHMARK(BM_ComponentFetches)
    ->ArgNames({"https", "reuse"})
    ->Args({0, 1})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Args({1, 0})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_CurlCommandLine(benchmark::State &state)
{
    const bool tls = state.range(0) != 0;
    PageServer &server = Server(tls);
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("urls.cfg"));
    {
        QFile f(config);
        f.open(QIODevice::WriteOnly);
        for (int i = 0; i < kFetches; ++i)
            f.write(QStringLiteral("url = \"%1\"\noutput = \"/dev/null\"\n").arg(server.Url(i)).toUtf8());
    }
    QStringList args = {QStringLiteral("--parallel"), QStringLiteral("--parallel-max"), QString::number(kInFlight),
                        QStringLiteral("--http1.1"), QStringLiteral("-s")};
    if (tls)
        args << QStringLiteral("--cacert") << QString::fromLatin1(kCert);
    args << QStringLiteral("-K") << config;
    int exitCode = 0;
    const double cpuBefore = CpuMicros();
    for (auto _ : state) {
        QProcess curl;
        curl.start(QStringLiteral("curl"), args);
        curl.waitForFinished(-1);
        exitCode = curl.exitCode();
    }
    state.counters["cpu_us_per_fetch"] = (CpuMicros() - cpuBefore) / (double(kFetches) * state.iterations());
    state.counters["fetches_per_s"] =
        benchmark::Counter(double(kFetches) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["peak_rss_MiB"] = PeakRssMiB(RUSAGE_CHILDREN);
    state.counters["failed"] = exitCode;   // curl's exit code: 0 when every transfer succeeded
}
BENCHMARK(BM_CurlCommandLine)
    ->ArgNames({"https"})
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
