// One watcher pass of Ovane's plug-in registry (loadPlugins) over the three plug-in folders
// holding 1,000 entries that are all recorded already, against a baseline that lists the same
// folders with QDir::entryList and looks each full path up in a QSet. The pass runs every two
// seconds for the life of the application, so a recorded entry must cost a look-up, never a
// thread. Goal: the pass within 2 times the baseline (best of interleaved runs in processor
// time, printed after the run).

#include "bench/CpuRatio.h"
#include "catalog/app/OVPluginRegistry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

constexpr int kEntries = 1000;

// The three folders below a temporary root, the entries spread over them and recorded by a
// first pass.
struct Corpus {
    QTemporaryDir root;
    QSet<QString> paths;
    std::unique_ptr<ovane::OVPluginRegistry> registry;

    Corpus()
    {
        qputenv("ZUNO_ROOT", QFile::encodeName(root.path()));
        const QStringList folders = ovane::OVPluginRegistry::pluginFolders();
        for (int i = 0; i < kEntries; ++i) {
            const QString folder = folders.at(i % folders.size());
            QDir().mkpath(folder);
            const QString path = folder + QStringLiteral("plugin%1.xml").arg(i);
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            paths.insert(path);
        }
        registry = std::make_unique<ovane::OVPluginRegistry>();
        registry->loadPlugins();
        while (registry->isLoading())
            QThread::msleep(5);
    }
};

Corpus &corpus()
{
    static Corpus made;
    return made;
}

int baselinePass()
{
    int recorded = 0;
    for (const QString &folder : ovane::OVPluginRegistry::pluginFolders()) {
        const QStringList names =
            QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        for (const QString &name : names)
            recorded += corpus().paths.contains(folder + name);
    }
    return recorded;
}

void watcherPass()
{
    corpus().registry->loadPlugins();
}

void BM_Baseline(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(baselinePass());
}

void BM_WatcherPass(benchmark::State &state)
{
    for (auto _ : state)
        watcherPass();
}

BENCHMARK(BM_Baseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WatcherPass)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    const qint64 tasks = corpus().registry->loaderTasksStarted();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (baselinePass() != kEntries || tasks != kEntries || corpus().registry->loaderTasksStarted() != tasks) {
        std::fprintf(stderr, "the passes did not find %d recorded entries without new tasks\n", kEntries);
        return 1;
    }
    std::printf(
        "pass/baseline = %.2f (goal <= 2.0)\n",
        zuno::bench::bestCpuRatio([] { watcherPass(); }, [] { benchmark::DoNotOptimize(baselinePass()); }));
    corpus().registry.reset();
    return 0;
}
