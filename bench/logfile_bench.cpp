// Lines per second appended through ZUNOLogFile, against a baseline that formats the same
// line with strftime and writes it with write(2) on an O_APPEND descriptor. Goal: at least
// 0.85 of the baseline; the ratio is printed after the run.

#include "bench/RateReporter.h"
#include "core/ZUNOLogFile.h"
#include "platform/AppInfo.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace {

const char *const kIdentifier = "com.zunosoftware.bench";
const char *const kMessage = "Policy 42 finished: 3 packages installed, 0 failed";

QTemporaryDir &folder()
{
    // Built on first use and shared by both benchmarks, so the two logs lie on the same file
    // system; the folder is removed at exit.
    static QTemporaryDir dir;
    return dir;
}

QString logPath(const char *name)
{
    return folder().path() + QLatin1Char('/') + QLatin1String(name);
}

void BM_Baseline(benchmark::State &state)
{
    // Opened before the timed loop, so only formatting and appending are measured. Without
    // O_TRUNC, the file keeps growing when the library calls this function again with more
    // iterations.
    const int fd = ::open(QFile::encodeName(logPath("baseline.log")).constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    char line[512];
    for (auto _ : state) {
        const time_t now = time(nullptr);
        struct tm local {};
        localtime_r(&now, &local);
        char date[32];
        strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &local);
        // 19 date + 2 + 22 identifier + 3 + 50 message + 1 newline = 97 bytes, well within the
        // buffer, so the returned length is what write needs, without the terminating NUL.
        const int length = snprintf(line, sizeof line, "%s <%s>: %s\n", date, kIdentifier, kMessage);
        benchmark::DoNotOptimize(::write(fd, line, size_t(length)));
    }
    ::close(fd);
    // One iteration is one line; this yields the items_per_second counter that main's reporter
    // names.
    state.SetItemsProcessed(state.iterations());
}

void BM_ZUNOLogFile(benchmark::State &state)
{
    zuno::platform::AppInfo::instance().setBundleIdentifier(QString::fromLatin1(kIdentifier));
    zuno::core::ZUNOLogFile file(logPath("zuno.log"));
    // Converted once, outside the loop, to keep the conversion out of the timing.
    const QString message = QString::fromLatin1(kMessage);
    for (auto _ : state)
        file.log(message);
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_Baseline);
BENCHMARK(BM_ZUNOLogFile);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    zuno::bench::RateReporter reporter("items_per_second");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // The names must match the functions registered with BENCHMARK.
    reporter.printRatio("ZUNOLogFile / baseline lines per second", "BM_ZUNOLogFile", "BM_Baseline", "0.85");
    return 0;
}
