// A tree of about 2,000 folders, 4 levels deep (8 x 8 x 5 x 5), watched while 10,000 files are
// made across it. The baseline walks the tree with nftw and adds one inotify watch per folder
// (the stream's mask), makes the files and reads until every creation event has been read. The
// stream (FileSystemEventStream, latency 0) watches the same tree and is served until every
// folder that got a file has been reported. Goal: the stream within 2 times the baseline. The
// ratio printed after the run is the best of interleaved runs in processor time. Both sides read
// their events after every 500 files, as a watcher keeps up with a writer, so that the kernel's
// queue (fs.inotify.max_queued_events) never overflows.

#include "bench/CpuRatio.h"
#include "platform/FileSystemEvents.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <fcntl.h>
#include <ftw.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

constexpr int kFiles = 10000;
constexpr uint32_t kMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_ATTRIB |
                           IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;

struct Tree {
    QTemporaryDir dir;
    QStringList folders; // every folder, "/" at the end
    QStringList leaves;

    Tree()
    {
        QStringList level{dir.path() + u'/'};
        for (const int width : {8, 8, 5, 5}) {
            QStringList next;
            for (const QString &parent : level) {
                for (int i = 0; i < width; ++i)
                    next << parent + QStringLiteral("d%1/").arg(i);
            }
            folders << next;
            level = next;
        }
        leaves = level;
        for (const QString &leaf : leaves)
            QDir().mkpath(leaf);
    }
};

Tree &tree()
{
    static Tree made;
    return made;
}

// The files of one pass, spread over the leaves; removed again at its end.
QString fileOf(int i)
{
    return tree().leaves.at(i % tree().leaves.size()) + QStringLiteral("f%1").arg(i);
}
// Makes the files, calling drain after every 500.
template <typename Drain> void makeFiles(Drain drain)
{
    for (int i = 0; i < kFiles; ++i) {
        const int fd = ::open(QFile::encodeName(fileOf(i)).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0)
            ::close(fd);
        if (i % 500 == 499)
            drain();
    }
}
void removeFiles()
{
    for (int i = 0; i < kFiles; ++i)
        ::unlink(QFile::encodeName(fileOf(i)).constData());
}

int g_baselineFd = -1;
int addWatch(const char *path, const struct stat *, int type, struct FTW *)
{
    if (type == FTW_D)
        ::inotify_add_watch(g_baselineFd, path, kMask);
    return 0;
}

int baselinePass()
{
    g_baselineFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ::nftw(QFile::encodeName(tree().dir.path()).constData(), addWatch, 64, FTW_PHYS);
    int created = 0;
    const auto drain = [&] {
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            const ssize_t got = ::read(g_baselineFd, buffer, sizeof buffer);
            if (got <= 0)
                return;
            for (ssize_t offset = 0; offset < got;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + offset);
                created += (event->mask & IN_CREATE) ? 1 : 0;
                offset += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
    };
    makeFiles(drain);
    QElapsedTimer deadline;
    deadline.start();
    while (created < kFiles && deadline.elapsed() < 60000)
        drain();
    ::close(g_baselineFd);
    removeFiles();
    return created;
}

int streamPass()
{
    QSet<QString> reported;
    auto stream = zuno::platform::FileSystemEventStream::create({tree().dir.path()}, 0.0,
                                                                [&](const QStringList &folders) {
                                                                    for (const QString &folder : folders)
                                                                        reported.insert(folder);
                                                                });
    makeFiles([] { QCoreApplication::processEvents(); });
    QElapsedTimer deadline;
    deadline.start();
    const auto allReported = [&] {
        for (const QString &leaf : tree().leaves) {
            if (!reported.contains(leaf))
                return false;
        }
        return true;
    };
    while (!allReported() && deadline.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    stream.reset();
    removeFiles();
    return int(reported.size());
}

void BM_Baseline(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(baselinePass());
}

void BM_Stream(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(streamPass());
}

BENCHMARK(BM_Baseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stream)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (streamPass() < tree().leaves.size()) {
        std::fprintf(stderr, "the stream did not report every folder with a new file\n");
        return 1;
    }
    std::printf("stream/inotify = %.2f (goal <= 2.0)\n",
                zuno::bench::bestCpuRatio([] { benchmark::DoNotOptimize(streamPass()); },
                                          [] { benchmark::DoNotOptimize(baselinePass()); }, 3));
    return 0;
}
