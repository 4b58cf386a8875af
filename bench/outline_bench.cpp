// A folder of 5,000 entries (4,500 files, 500 folders) made into a folder item (one child per
// entry) and re-read unchanged (refreshNode), against a baseline that lists the folder with an
// lstat per entry and compares a second listing with the first through a set of case-folded
// names. Goal: the folder item within 3 times the baseline. The ratio printed after the run is
// the best of interleaved runs in processor time, so that a busy machine slows both alike.

#include "bench/CpuRatio.h"
#include "packaging/outline/ZUNOFolderItem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <dirent.h>
#include <sys/stat.h>

namespace {

constexpr int kFiles = 4500;
constexpr int kFolders = 500;

struct Corpus {
    QTemporaryDir dir;
    QString folder;

    Corpus() : folder(dir.filePath(QStringLiteral("source")))
    {
        QDir().mkpath(folder);
        for (int i = 0; i < kFiles; ++i) {
            QFile file(QDir(folder).filePath(QStringLiteral("file%1.txt").arg(i)));
            file.open(QIODevice::WriteOnly);
        }
        for (int i = 0; i < kFolders; ++i)
            QDir().mkpath(QDir(folder).filePath(QStringLiteral("Folder%1").arg(i)));
    }
};

Corpus &corpus()
{
    static Corpus made;
    return made;
}

// The names of the folder as readdir gives them, each looked at with lstat.
QStringList listWithLstat(const QString &folder)
{
    const QByteArray path = QFile::encodeName(folder) + '/';
    QStringList names;
    DIR *directory = ::opendir(path.constData());
    if (!directory)
        return names;
    while (const dirent *entry = ::readdir(directory)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        struct stat st {};
        ::lstat((path + name).constData(), &st);
        benchmark::DoNotOptimize(S_ISDIR(st.st_mode));
        names << QFile::decodeName(name);
    }
    ::closedir(directory);
    return names;
}

int baselinePass()
{
    const QStringList first = listWithLstat(corpus().folder);
    QSet<QString> known;
    known.reserve(first.size());
    for (const QString &name : first)
        known.insert(name.toCaseFolded());
    int fresh = 0;
    for (const QString &name : listWithLstat(corpus().folder))
        fresh += !known.contains(name.toCaseFolded());
    return fresh + int(first.size());
}

int folderItemPass()
{
    const zuno::packaging::FolderItemPtr item = zuno::packaging::ZUNOFolderItem::create(corpus().folder);
    return int(item->refreshNode()) + int(item->children().size());
}

void BM_Baseline(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(baselinePass());
}

void BM_FolderItem(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(folderItemPass());
}

BENCHMARK(BM_Baseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FolderItem)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (folderItemPass() != kFiles + kFolders) {
        std::fprintf(stderr, "the folder item did not list %d entries\n", kFiles + kFolders);
        return 1;
    }
    std::printf("folder item/baseline = %.2f (goal <= 3.0)\n",
                zuno::bench::bestCpuRatio([] { benchmark::DoNotOptimize(folderItemPass()); },
                                          [] { benchmark::DoNotOptimize(baselinePass()); }));
    return 0;
}
