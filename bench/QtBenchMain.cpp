// The main of the benchmarks that need a Qt application: the fetch component
// hands its ends over through Qt's event loop, and the store and the CSV
// code use Qt's types.
#include <QCoreApplication>
#include <benchmark/benchmark.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
