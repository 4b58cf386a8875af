// Client-log lines per second through ZBLogging::logEvent, against a baseline that formats
// the same line with strftime and writes it with write(2) on an O_APPEND descriptor. Goal:
// at least 0.7 of the baseline; the ratio is printed after the run.

#include "agent/ZBLogging.h"
#include "bench/RateReporter.h"
#include "platform/ComputerName.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <limits>
#include <unistd.h>

namespace {

const char *const kComputerName = "Bench Mac";
const char *const kMessage = "Policy 42 finished: 3 packages installed, 0 failed";

class BenchComputerName : public zuno::platform::ComputerName {
public:
    QString machineName() const override { return QString::fromLatin1(kComputerName); }
    QString configuredName() const override { return QString(); }
};

QTemporaryDir &folder()
{
    static QTemporaryDir dir;
    return dir;
}

void BM_Baseline(benchmark::State &state)
{
    const QByteArray path = QFile::encodeName(folder().path() + QStringLiteral("/baseline.log"));
    const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    char line[512];
    const int pid = int(getpid());
    for (auto _ : state) {
        const time_t now = time(nullptr);
        struct tm local {};
        localtime_r(&now, &local);
        char date[64];
        strftime(date, sizeof date, "%a %b %d %H:%M:%S", &local);
        const int length =
            snprintf(line, sizeof line, "%s %s zuno[%d]: %s\n", date, kComputerName, pid, kMessage);
        benchmark::DoNotOptimize(::write(fd, line, size_t(length)));
    }
    ::close(fd);
    state.SetItemsProcessed(state.iterations());
}

void BM_ZBLogging(benchmark::State &state)
{
    // The client log lands below the temporary folder; rotation would measure gzip instead.
    setenv("ZUNO_ROOT", QFile::encodeName(folder().path()).constData(), 1);
    static BenchComputerName computerName;
    zuno::platform::ComputerName::install(&computerName);
    zuno::agent::ZBLogging::setRotationThreshold(std::numeric_limits<qint64>::max());
    const QString message = QString::fromLatin1(kMessage);
    for (auto _ : state)
        zuno::agent::ZBLogging::logEvent(message);
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_Baseline);
BENCHMARK(BM_ZBLogging);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    zuno::bench::RateReporter reporter("items_per_second");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    reporter.printRatio("client log lines, ZBLogging / baseline", "BM_ZBLogging", "BM_Baseline", "0.7");
    return 0;
}
