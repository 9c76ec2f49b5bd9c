// CSV import and export of 30,000 records through a real encrypted store:
// reading and checking the file alone, the whole import (duplicate check and
// one transaction), and the export of the stored list.
//
//   build/bench/bench_csv --benchmark_counters_tabular=true
//
// peak_MiB is the process's resident peak during one run (VmHWM, reset
// before it through /proc/self/clear_refs); base_MiB the resident size before.
#include "bench/CsvFile.h"
#include "records/ConnectionString.h"
#include "records/CsvExport.h"
#include "records/CsvImport.h"
#include "records/RecordStore.h"
#include "records/SqliteHandle.h"
#include "records/StoreConfig.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

double StatusMiB(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

void ResetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

QString NewStore(const QTemporaryDir &dir, const QString &name)
{
    const QString path = dir.filePath(name);
    CreateEncryptedStore(path, ResolveStoreLocation(StoreConfig::ConnectionString).password);
    return path;
}

constexpr int kRecords = 30000;

void BM_ReadCsv(benchmark::State &state)
{
    const QByteArray file = CsvFile(kRecords);
    state.counters["base_MiB"] = StatusMiB("VmRSS:");
    ResetPeak();
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadRecordsCsv(file, QDateTime::currentDateTime()).size());
    state.counters["peak_MiB"] = StatusMiB("VmHWM:");
    state.counters["file_MiB"] = file.size() / 1048576.0;
}
BENCHMARK(BM_ReadCsv)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ImportCsv(benchmark::State &state)
{
    const QByteArray file = CsvFile(kRecords);
    QTemporaryDir dir;
    int n = 0;
    state.counters["base_MiB"] = StatusMiB("VmRSS:");
    ResetPeak();
    for (auto _ : state) {
        state.PauseTiming();
        RecordStore store;
        store.Open(StoreConfig::ConnectionStringFor(NewStore(dir, QStringLiteral("s%1.dat").arg(n++))));
        state.ResumeTiming();
        if (ImportRecordsCsv(store, file).imported != kRecords)
            state.SkipWithError("not every record was stored");
    }
    state.counters["peak_MiB"] = StatusMiB("VmHWM:");
    state.counters["records_per_s"] =
        benchmark::Counter(double(kRecords) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ImportCsv)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ExportCsv(benchmark::State &state)
{
    QTemporaryDir dir;
    RecordStore store;
    store.Open(StoreConfig::ConnectionStringFor(NewStore(dir, QStringLiteral("s.dat"))));
    ImportRecordsCsv(store, CsvFile(kRecords));
    state.counters["base_MiB"] = StatusMiB("VmRSS:");
    ResetPeak();
    qint64 bytes = 0;
    for (auto _ : state) {
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        WriteRecordsCsv(out, store.List());
        bytes = out.size();
    }
    state.counters["peak_MiB"] = StatusMiB("VmHWM:");
    state.counters["file_MiB"] = bytes / 1048576.0;
}
BENCHMARK(BM_ExportCsv)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
