// 1,000 fetches of a 100 KB page from a loopback server, three in flight at a
// time: through the fetch component (one worker thread per fetch, the end
// handed to the GUI thread), and the same fetches by the curl command-line
// program with --parallel --parallel-max 3, for comparison.
//
//   build-fetch/bench/bench_fetch --benchmark_counters_tabular=true
//
// Peak memory is getrusage's ru_maxrss: for the component, of this process
// (which also runs the loopback server); for curl, of the curl process.
#include "fetch/HTTPGet.h"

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

class PageServer {
public:
    PageServer() : page_(kPageBytes, 'x')
    {
        server_.Get("/page", [this](const httplib::Request &, httplib::Response &res) {
            res.set_content(page_, "text/html");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~PageServer()
    {
        server_.stop();
        thread_.join();
    }
    QString Url(int i) const { return QStringLiteral("http://127.0.0.1:%1/page?i=%2").arg(port_).arg(i); }

private:
    std::string page_;
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

PageServer &Server()
{
    static PageServer server;
    return server;
}

double PeakRssMiB(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_maxrss / 1024.0;   // kilobytes on Linux
}

void BM_ComponentFetches(benchmark::State &state)
{
    PageServer &server = Server();
    int failed = 0;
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
    state.counters["fetches_per_s"] =
        benchmark::Counter(double(kFetches) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["peak_rss_MiB"] = PeakRssMiB(RUSAGE_SELF);
    state.counters["failed"] = failed;
}
BENCHMARK(BM_ComponentFetches)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CurlCommandLine(benchmark::State &state)
{
    PageServer &server = Server();
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("urls.cfg"));
    {
        QFile f(config);
        f.open(QIODevice::WriteOnly);
        for (int i = 0; i < kFetches; ++i)
            f.write(QStringLiteral("url = \"%1\"\noutput = \"/dev/null\"\n").arg(server.Url(i)).toUtf8());
    }
    int exitCode = 0;
    for (auto _ : state) {
        QProcess curl;
        curl.start(QStringLiteral("curl"), {QStringLiteral("--parallel"), QStringLiteral("--parallel-max"),
                                            QString::number(kInFlight), QStringLiteral("--http1.1"),
                                            QStringLiteral("-s"), QStringLiteral("-K"), config});
        curl.waitForFinished(-1);
        exitCode = curl.exitCode();
    }
    state.counters["fetches_per_s"] =
        benchmark::Counter(double(kFetches) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["peak_rss_MiB"] = PeakRssMiB(RUSAGE_CHILDREN);
    state.counters["failed"] = exitCode;   // curl's exit code: 0 when every transfer succeeded
}
BENCHMARK(BM_CurlCommandLine)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
