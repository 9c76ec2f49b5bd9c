// The window's import and export of 30,000 records, offscreen: how long the
// import takes from the menu entry to the result line, how long the window's
// event loop was ever held up meanwhile (a 5 ms timer measures the gaps
// between its ticks), how long the reload of the list holds it at the end,
// and how long the export (on the window's thread) holds it.
//
//   QT_QPA_PLATFORM=offscreen build/bench/bench_csv_window --benchmark_counters_tabular=true
#include "app/AppInfo.h"
#include "app/Dialogs.h"
#include "app/FileDialogs.h"
#include "app/Unit1.h"
#include "bench/CsvFile.h"
#include "records/ConnectionString.h"
#include "records/CsvExport.h"
#include "records/RecordStore.h"
#include "records/SqliteHandle.h"
#include "records/StoreConfig.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

constexpr int kRecords = 30000;

// Gaps between the ticks of a fast timer while `running` holds, and the gap
// that ends with the first tick after it stops holding.
struct LoopWatch {
    qint64 longestWhileRunning = 0;
    qint64 endGap = 0;
};

LoopWatch Watch(const std::function<bool()> &running)
{
    LoopWatch watch;
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    QTimer tick;
    tick.setInterval(5);
    QEventLoop loop;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        if (running()) {
            watch.longestWhileRunning = std::max(watch.longestWhileRunning, now - last);
        } else {
            watch.endGap = now - last;
            loop.quit();
        }
        last = now;
    });
    tick.start();
    loop.exec();
    return watch;
}

void BM_WindowImportAndExport(benchmark::State &state)
{
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    const QString csv = dir.filePath(QStringLiteral("in.csv"));
    {
        QFile f(csv);
        f.open(QIODevice::WriteOnly);
        f.write(CsvFile(kRecords));
    }
    CreateEncryptedStore(dir.filePath(QStringLiteral("setting.dat")),
                         ResolveStoreLocation(StoreConfig::ConnectionString).password);
    FileDialogs::OpenHook = [&](const QString &) { return csv; };
    FileDialogs::SaveHook = [&](const QString &, const QString &) { return dir.filePath(QStringLiteral("out.csv")); };

    TForm1 form;
    form.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        form.N9->trigger();
        const LoopWatch watch = Watch([&] { return form.CsvImport != nullptr; });
        state.counters["import_ms"] = double(clock.elapsed());
        state.counters["max_stall_ms"] = double(watch.longestWhileRunning);
        state.counters["end_stall_ms"] = double(watch.endGap);
        if (form.lv1->topLevelItemCount() != kRecords)
            state.SkipWithError(qPrintable(form.lbl9->text()));

        clock.restart();
        form.LoadRudazi();
        state.counters["reload_ms"] = double(clock.elapsed());
        clock.restart();
        benchmark::DoNotOptimize(form.Records->List().size());
        state.counters["list_ms"] = double(clock.elapsed());
        clock.restart();
        form.N8->trigger();
        state.counters["export_ms"] = double(clock.elapsed());
    }
}
BENCHMARK(BM_WindowImportAndExport)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(AppInfo::Title);
    AppInfo::BannerNavigation.clear();
    Dialogs::ErrorHook = [](const QString &text) { std::fprintf(stderr, "%s\n", qPrintable(text)); };
    Dialogs::PlainHook = Dialogs::ErrorHook;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
