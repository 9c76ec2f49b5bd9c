// How long the window's event loop can stall while checks run: a 5 ms timer
// probe records the gaps between its ticks.
//
//   QT_QPA_PLATFORM=offscreen build/bench/bench_window_stall [records [pace-ms]]
//
// 0. The window with nothing to do, for 10 s: the stalls the machine causes
//    by itself (a shared virtual machine does not run a thread for tens of
//    ms now and then, even with no load).
// 1. One check (three fetches) of a link-dense page: 5 MB with 190,000
//    links, and 32 MiB (the body cap) with 510,000 links.
// 2. A check-all over `records` records (default 1,000) whose partner pages
//    are the largest pages of the shared corpus, served from 127.0.0.1, at
//    one record per `pace-ms` (default 100; the window's own pace is 1000).
//    At 100 ms the two cores are busy with the workers and the in-process
//    servers all the time; at 1000 ms they have room, as on a user's machine.
//
// For each: the longest gap, the 99th percentile and the number over 50 ms;
// where the longest gap went (the thread ran, waited for a processor, or was
// blocked or not run at all); and the handlers that took longest, in
// processor time (what the program itself spends) and in wall time.
#include "app/AppInfo.h"
#include "app/Dialogs.h"
#include "app/Unit1.h"
#include "check/CheckRun.h"
#include "fetch/CurlShare.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <httplib.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <thread>
#include <time.h>
#include <fcntl.h>
#include <unistd.h>
#include <sys/resource.h>
#include <sys/syscall.h>

namespace {

// One clock for the probe and the event log, so that the events of the
// longest gap can be found.
QElapsedTimer &Clock()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock;
}

// Gaps between ticks of a 5 ms timer on the GUI thread: the longest, with
// how much of it the thread ran and how much it waited runnable for a
// processor (the rest it was blocked, or the machine did not run it at
// all), and how the gaps are spread.
class StallProbe {
public:
    StallProbe() : schedstat_(open("/proc/thread-self/schedstat", O_RDONLY))
    {
        timer_.setObjectName(QStringLiteral("probe"));
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 gap = clock_.restart();
            const Sched now = ThreadSched();
            gaps_.push_back(gap);
            if (gap > longest_) {
                longest_ = gap;
                longestCpu_ = now.running - last_.running;
                longestWait_ = now.waiting - last_.waiting;
                longestEnd_ = Clock().elapsed();
            }
            last_ = now;
        });
        clock_.start();
        last_ = ThreadSched();
        timer_.start();
    }
    ~StallProbe()
    {
        if (schedstat_ >= 0)
            close(schedstat_);
    }
    qint64 Longest() const { return longest_; }
    qint64 LongestRunning() const { return longestCpu_; }
    qint64 LongestWaiting() const { return longestWait_; }
    qint64 LongestEnd() const { return longestEnd_; }
    qint64 Percentile(double p) const
    {
        if (gaps_.empty())
            return 0;
        std::vector<qint64> sorted = gaps_;
        const size_t at = std::min(sorted.size() - 1, size_t(p * double(sorted.size())));
        std::nth_element(sorted.begin(), sorted.begin() + at, sorted.end());
        return sorted[at];
    }
    int Over(qint64 ms) const { return int(std::count_if(gaps_.begin(), gaps_.end(), [ms](qint64 g) { return g > ms; })); }

private:
    // Time this thread has run, and has waited runnable for a processor, in ms.
    struct Sched {
        qint64 running = 0, waiting = 0;
    };
    Sched ThreadSched() const
    {
        char text[128] = {};
        unsigned long long run = 0, wait = 0;
        if (schedstat_ >= 0 && pread(schedstat_, text, sizeof text - 1, 0) > 0 &&
            std::sscanf(text, "%llu %llu", &run, &wait) == 2)
            return Sched{qint64(run / 1000000), qint64(wait / 1000000)};
        return {};
    }
    const int schedstat_;
    QTimer timer_;
    QElapsedTimer clock_;
    std::vector<qint64> gaps_;
    qint64 longest_ = 0, longestCpu_ = 0, longestWait_ = 0, longestEnd_ = 0;
    Sched last_;
};

qint64 ThreadCpuMicros()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

// The application, timing each event it delivers on the window's thread:
// the time of the handler alone (events delivered inside it, by a handler
// that processes events, count as their own) in wall time and in processor
// time of the thread. The processor time is the part the program controls;
// the wall time also holds what the machine took from the thread.
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override
    {
        const qint64 wall0 = Clock().nsecsElapsed() / 1000, cpu0 = ThreadCpuMicros();
        const int type = int(event->type());
        const char *className = receiver->metaObject()->className();
        const QString name = receiver->objectName();
        nested_.push_back({0, 0});
        const bool handled = QApplication::notify(receiver, event);
        const qint64 wall = Clock().nsecsElapsed() / 1000 - wall0, cpu = ThreadCpuMicros() - cpu0;
        const Spent inner = nested_.back();
        nested_.pop_back();
        if (!nested_.empty()) {
            nested_.back().wall += wall;
            nested_.back().cpu += cpu;
        }
        const Spent own{wall - inner.wall, cpu - inner.cpu};
        if (own.wall >= 1000 || own.cpu >= 1000)
            log_.push_back({Clock().elapsed(), own, QByteArray(className) + " " + name.toUtf8() + " event " +
                                                        QByteArray::number(type)});
        return handled;
    }
    // The events whose handler took longest in processor time, then in wall
    // time, and those that ended in the longest gap [gapFrom, gapTo].
    void Report(qint64 gapFrom, qint64 gapTo)
    {
        auto print = [this](const char *title, qint64 Spent::*by) {
            std::sort(log_.begin(), log_.end(), [by](const Logged &a, const Logged &b) { return a.own.*by > b.own.*by; });
            std::printf("    longest handlers by %s:", title);
            for (size_t i = 0; i < 3 && i < log_.size(); ++i)
                std::printf("  %.1f ms (%.1f ms cpu) %s;", log_[i].own.wall / 1000.0, log_[i].own.cpu / 1000.0,
                            log_[i].what.constData());
            std::printf("\n");
        };
        print("processor time", &Spent::cpu);
        print("wall time", &Spent::wall);
        qint64 inGap = 0;
        for (const Logged &l : log_)
            if (l.end >= gapFrom && l.end <= gapTo)
                inGap += l.own.wall;
        std::printf("    handlers of 1 ms or more in the longest gap: %.1f ms\n", inGap / 1000.0);
        log_.clear();
    }

private:
    struct Spent {
        qint64 wall, cpu;   // microseconds
    };
    struct Logged {
        qint64 end;   // ms on Clock()
        Spent own;
        QByteArray what;
    };
    std::vector<Logged> log_;
    std::vector<Spent> nested_;
};

// The partner sites' servers run on other machines; here they share the
// window's two cores. Their threads take the lowest priority, so that they
// take what the program leaves rather than compete with its window's thread
// as no remote server does.
void AsARemoteServer()
{
    static thread_local const bool lowered = [] {
        setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 19);
        return true;
    }();
    (void)lowered;
}

std::string DensePage(size_t bytes)
{
    std::string block;
    for (int i = 0; i < 1000; ++i)
        block += "<p>filler text <a href=\"http://e" + std::to_string(i) + ".test/page\">anchor " +
                 std::to_string(i) + "</a></p>\n";
    std::string page;
    page.reserve(bytes);
    while (page.size() + block.size() <= bytes)
        page += block;
    return page;
}

QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A partner row of lv1 whose page is `path` on the server.
void AddRow(TForm1 &form, int id, int port, const std::string &path)
{
    new QTreeWidgetItem(form.lv1, QStringList{QString::number(id), "http://mine.example/", "http://p.example/",
                                              QStringLiteral("http://127.0.0.1:") + QString::number(port) + QString::fromStdString(path),
                                              "http://me.example/", "Quenvaro", "9999", "-", "-", "-"});
}

bool AllDone(const TForm1 &form)
{
    return form.CheckDone >= form.Checks->Total;
}

struct Stall {
    qint64 wall = 0;      // of the whole run
    qint64 longest = 0;   // the longest gap between probe ticks
    qint64 running = 0;   // of that gap: the window's thread ran
    qint64 waiting = 0;   // of that gap: it was ready to run but had no processor
    qint64 end = 0;       // when that gap ended, on Clock()
    qint64 p99 = 0;       // 99th percentile of the gaps
    int over50 = 0;       // gaps over 50 ms

    static Stall Of(const StallProbe &probe, qint64 wallMs)
    {
        return Stall{wallMs,          probe.Longest(),       probe.LongestRunning(), probe.LongestWaiting(),
                     probe.LongestEnd(), probe.Percentile(0.99), probe.Over(50)};
    }
};

Stall Run(TForm1 &form, const std::function<void()> &start)
{
    StallProbe probe;
    QElapsedTimer wall;
    wall.start();
    start();
    QElapsedTimer report;
    report.start();
    while (!AllDone(form)) {
        // Waits for events as the window's own loop does: a loop that spins
        // here takes a whole core from the workers and is itself scheduled
        // as a busy thread, behind them, which is not how the window runs.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (report.hasExpired(10000)) {
            std::fprintf(stderr, "  ... %d of %d results\n", form.CheckDone, form.Checks->Total);
            report.restart();
        }
    }
    return Stall::Of(probe, wall.elapsed());
}

// The same probe on the window with nothing to do: the stalls that the
// machine itself causes (on a shared virtual machine, tens of ms).
Stall Idle(int seconds)
{
    StallProbe probe;
    QElapsedTimer wall;
    wall.start();
    while (!wall.hasExpired(seconds * 1000))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return Stall::Of(probe, wall.elapsed());
}

std::string Parts(const Stall &s)
{
    return "99% of gaps within " + std::to_string(s.p99) + " ms, " + std::to_string(s.over50) +
           " over 50 ms; the longest: ran " + std::to_string(s.running) + " ms, waited for a processor " + std::to_string(s.waiting) +
           " ms, blocked or idle " + std::to_string(std::max<qint64>(0, s.longest - s.running - s.waiting)) + " ms";
}

}

int main(int argc, char **argv)
{
    TimedApplication app(argc, argv);
    const int records = argc > 1 ? std::max(1, atoi(argv[1])) : 1000;
    const int paceMs = argc > 2 ? std::max(1, atoi(argv[2])) : 100;   // the window's own pace is 1000

    httplib::Server server;
    const std::string five = DensePage(5u << 20), cap = DensePage(32u << 20);
    std::vector<std::string> corpus;
    const QDir pages(QStringLiteral(QUENVARO_CORPUS_DIR "/pages"));
    for (const QFileInfo &f : pages.entryInfoList(QDir::Files, QDir::Size).mid(0, 5))
        corpus.push_back(ReadFile(f.filePath()).toStdString());
    server.Get(R"(/dense5)", [&](const auto &, auto &res) {
        AsARemoteServer();
        res.set_content(five, "text/html");
    });
    server.Get(R"(/dense32)", [&](const auto &, auto &res) {
        AsARemoteServer();
        res.set_content(cap, "text/html");
    });
    server.Get(R"(/corpus/(\d+))", [&](const httplib::Request &req, httplib::Response &res) {
        AsARemoteServer();
        res.set_content(corpus.at(std::stoul(req.matches[1]) % corpus.size()), "text/html");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread listener([&] { server.listen_after_bind(); });
    while (!server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    // No record file and no banner: the list is filled here, and the box that
    // says the file is missing must not wait for a click.
    Dialogs::PlainHook = [](const QString &) {};
    Dialogs::ErrorHook = [](const QString &text) { std::fprintf(stderr, "error box: %s\n", qPrintable(text)); };
    AppInfo::BannerNavigation.clear();
    TForm1 form;

    const Stall idle = Idle(10);
    std::printf("idle window for 10 s: longest stall %lld ms (%s)\n", (long long)idle.longest, Parts(idle).c_str());
    app.Report(idle.end - idle.longest, idle.end);

    for (const char *path : {"/dense5", "/dense32"}) {
        form.lv1->clear();
        AddRow(form, 1, port, path);
        const Stall stall = Run(form, [&] {
            form.lv1->setCurrentItem(form.lv1->topLevelItem(0));
            form.N4Click();
        });
        std::printf("one check of %-8s  wall %6lld ms  longest stall %4lld ms (%s)\n", path, (long long)stall.wall,
                    (long long)stall.longest, Parts(stall).c_str());
        app.Report(stall.end - stall.longest, stall.end);
    }

    form.lv1->clear();
    for (int i = 0; i < records; ++i)
        AddRow(form, i + 1, port, "/corpus/" + std::to_string(i));
    form.tmr1->setInterval(paceMs);
    const Stall stall = Run(form, [&] { form.N3Click(); });
    std::printf("check-all of %d records at one per %d ms (corpus pages, %d largest)  wall %lld ms  longest stall %lld ms (%s)\n",
                records, paceMs, int(corpus.size()), (long long)stall.wall, (long long)stall.longest,
                Parts(stall).c_str());
    app.Report(stall.end - stall.longest, stall.end);

    CurlShare::CloseIdle();   // kept connections would hold the server's stop
    server.stop();
    listener.join();
    return 0;
}
