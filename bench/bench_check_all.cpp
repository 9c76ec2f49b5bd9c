// linkscan --check-all over 2,000 records whose partner pages lie on 20
// loopback hosts (servers bound to 127.0.0.1 ... 127.0.0.20), each page
// answered after 50 ms, with --jobs 16: wall time and peak memory of the
// linkscan process as /usr/bin/time -v reports them, beside the ideal
// 6,000 requests x 50 ms / 16 in flight. Once with the history written,
// once with --no-history, and once more with --no-history and connections
// not kept (QUENVARO_FETCH_NO_REUSE=1). `connections` counts the connections
// the hosts were asked over, against the 6,000 requests.
//
//   build/bench/bench_check_all --benchmark_counters_tabular=true
#include "records/ConnectionString.h"
#include "records/RecordStore.h"
#include "records/SqliteHandle.h"
#include "records/StoreConfig.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

constexpr int kRecords = 2000;
constexpr int kHosts = 20;
constexpr int kPauseMs = 50;
constexpr int kJobs = 16;
constexpr int kPerHost = 2;
const QString kTarget = QStringLiteral("http://me.example.com/");

// One partner host: a server on 127.0.0.N that answers every page after
// the pause with a page that links to the target.
class HostServer {
public:
    explicit HostServer(int n) : address_("127.0.0." + std::to_string(n))
    {
        server_.new_task_queue = [] { return new httplib::ThreadPool(8); };
        // As common web servers do: many requests per connection (the
        // library's own default is 5), and answers sent without waiting for
        // the client's delayed ACK, which otherwise holds a kept-alive
        // answer 40 ms.
        server_.set_keep_alive_max_count(100);
        server_.set_tcp_nodelay(true);
        server_.Get(".*", [this](const httplib::Request &req, httplib::Response &res) {
            {
                std::lock_guard<std::mutex> lock(connectionsMutex_);
                connections_.insert(req.remote_port);
            }
            Enter();
            std::this_thread::sleep_for(std::chrono::milliseconds(kPauseMs));
            Leave();
            res.set_content("<html><body><a href=\"http://other.example/\">x</a>\n"
                            "<a href=\"http://me.example.com/\">我的站</a></body></html>",
                            "text/html; charset=utf-8");
        });
        port_ = server_.bind_to_any_port(address_);
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~HostServer()
    {
        server_.stop();
        thread_.join();
    }
    bool Bound() const { return port_ > 0; }
    QString Url(int i) const
    {
        return QStringLiteral("http://%1:%2/p%3")
            .arg(QString::fromStdString(address_), QString::number(port_), QString::number(i));
    }
    int Most() const { return most_; }
    // Connections that carried at least one request: one client port each.
    int Connections()
    {
        std::lock_guard<std::mutex> lock(connectionsMutex_);
        return int(connections_.size());
    }
    void Reset()
    {
        most_ = 0;
        std::lock_guard<std::mutex> lock(connectionsMutex_);
        connections_.clear();
    }

    static inline std::atomic<int> overall{0};
    static inline std::atomic<int> mostOverall{0};

private:
    void Enter()
    {
        const int now = ++busy_;
        int seen = most_;
        while (now > seen && !most_.compare_exchange_weak(seen, now)) {}
        const int all = ++overall;
        int seenAll = mostOverall;
        while (all > seenAll && !mostOverall.compare_exchange_weak(seenAll, all)) {}
    }
    void Leave()
    {
        --busy_;
        --overall;
    }

    std::string address_;
    httplib::Server server_;
    int port_ = -1;
    std::thread thread_;
    std::atomic<int> busy_{0};
    std::atomic<int> most_{0};
    std::mutex connectionsMutex_;
    std::set<int> connections_;
};

struct Setup {
    QTemporaryDir dir;
    std::vector<std::unique_ptr<HostServer>> hosts;
    QString store;
};

Setup &Prepared()
{
    static Setup setup = [] {
        Setup s;
        for (int n = 1; n <= kHosts; ++n)
            s.hosts.push_back(std::make_unique<HostServer>(n));
        s.store = s.dir.filePath(QStringLiteral("setting.dat"));
        const StoreLocation at = ResolveStoreLocation(StoreConfig::ConnectionStringFor(s.store));
        CreateEncryptedStore(at.file, at.password);
        RecordStore store;
        store.Open(StoreConfig::ConnectionStringFor(s.store));
        QList<LinkRecord> records;
        for (int i = 0; i < kRecords; ++i) {
            LinkRecord r;
            r.linkmeurl = s.hosts[size_t(i % kHosts)]->Url(i);
            r.myurl = kTarget;
            r.linkmekeyword = QStringLiteral("我的站");
            r.linkmeoutlinks = QStringLiteral("30");
            records << r;
        }
        store.AddAll(records);
        return s;
    }();
    return setup;
}

double Field(const QString &report, const QString &pattern)
{
    const QRegularExpressionMatch m = QRegularExpression(pattern, QRegularExpression::MultilineOption).match(report);
    return m.hasMatch() ? m.captured(1).toDouble() : -1;
}

// "h:mm:ss" or "m:ss.ss" in seconds.
double WallSeconds(const QString &report)
{
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral(R"(Elapsed \(wall clock\) time.*: (?:(\d+):)?(\d+):([\d.]+)$)"),
                           QRegularExpression::MultilineOption)
            .match(report);
    if (!m.hasMatch())
        return -1;
    return m.captured(1).toDouble() * 3600 + m.captured(2).toDouble() * 60 + m.captured(3).toDouble();
}

void BM_CheckAll(benchmark::State &state)
{
    const bool history = state.range(0) != 0;
    const bool reuse = state.range(1) != 0;
    Setup &s = Prepared();
    for (const auto &h : s.hosts)
        if (!h->Bound()) {
            state.SkipWithError("127.0.0.x could not be bound");
            return;
        }
    for (auto _ : state) {
        for (const auto &h : s.hosts)
            h->Reset();
        HostServer::mostOverall = 0;
        QStringList args{QStringLiteral("-v"), QStringLiteral(QUENVARO_LINKSCAN), QStringLiteral("--store"), s.store,
                         QStringLiteral("--check-all"), QStringLiteral("--jobs"), QString::number(kJobs),
                         QStringLiteral("--format"), QStringLiteral("tsv"), QStringLiteral("--report"),
                         s.dir.filePath(QStringLiteral("report.html"))};
        if (!history)
            args << QStringLiteral("--no-history");
        QProcess p;
        if (!reuse) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("QUENVARO_FETCH_NO_REUSE"), QStringLiteral("1"));
            p.setProcessEnvironment(env);
        }
        p.start(QStringLiteral("/usr/bin/time"), args);
        if (!p.waitForFinished(600000)) {
            p.kill();
            state.SkipWithError("linkscan did not end within 10 minutes");
            return;
        }
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        const QString err = QString::fromUtf8(p.readAllStandardError());
        const qsizetype records = out.count(QStringLiteral("record\t"));
        if (p.exitCode() != 0 || records != kRecords) {
            state.SkipWithError(("linkscan failed: " + err.left(400)).toStdString().c_str());
            return;
        }
        const double wall = WallSeconds(err);
        state.SetIterationTime(wall);
        const int concurrency = std::min(kJobs, kHosts * kPerHost);
        const double ideal = kRecords * 3.0 * kPauseMs / 1000.0 / concurrency;
        int mostPerHost = 0, connections = 0;
        for (const auto &h : s.hosts) {
            mostPerHost = std::max(mostPerHost, h->Most());
            connections += h->Connections();
        }
        state.counters["wall_s"] = wall;
        state.counters["ideal_s"] = ideal;
        state.counters["wall_over_ideal"] = wall / ideal;
        state.counters["peak_rss_MiB"] = Field(err, QStringLiteral(R"(Maximum resident set size \(kbytes\): (\d+))")) / 1024.0;
        state.counters["cpu_user_s"] = Field(err, QStringLiteral(R"(User time \(seconds\): ([\d.]+))"));
        state.counters["cpu_sys_s"] = Field(err, QStringLiteral(R"(System time \(seconds\): ([\d.]+))"));
        state.counters["most_per_host"] = mostPerHost;
        state.counters["most_in_flight"] = HostServer::mostOverall.load();
        state.counters["connections"] = connections;
    }
}

BENCHMARK(BM_CheckAll)
    ->ArgNames({"history", "reuse"})
    ->Args({1, 1})
    ->Args({0, 1})
    ->Args({0, 0})
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}
