// Local tasks against a raw child (posix_spawn + read + waitpid, lines counted with memchr):
// the start-to-exit time of /bin/true, and the throughput of 64 MiB of 80-byte lines read
// through a line delegate (in rounds beside the raw run: bench/Rounds.h); and the CPU time that a task costs
// while it waits 2 s on a silent child, as a share of the wall time. Prints every ratio with its goal after
// the table.

#include "bench/Rounds.h"
#include "core/ZUNOLocalTask.h"
#include "core/ZUNOTaskDelegate.h"
#include "platform/ChildProcess.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

using zuno::core::ZUNOBaseTask;
using zuno::core::ZUNOLocalTask;

namespace {

constexpr const char *kEmitLines = "--emit-lines";
constexpr size_t kLineSize = 80;
constexpr size_t kLineCount = (64u << 20) / kLineSize;
constexpr size_t kTotalBytes = kLineCount * kLineSize;

std::string g_self;

// The child of the throughput runs: kLineCount lines of kLineSize bytes on stdout.
int emitLines()
{
    std::string line(kLineSize - 1, 'x');
    line += '\n';
    std::string block;
    for (int i = 0; i < 4096; ++i)
        block += line;
    for (size_t left = kLineCount; left > 0;) {
        const size_t lines = std::min<size_t>(left, 4096);
        for (size_t done = 0, size = lines * kLineSize; done < size;) {
            const ssize_t written = ::write(STDOUT_FILENO, block.data() + done, size - done);
            if (written <= 0)
                return 1;
            done += size_t(written);
        }
        left -= lines;
    }
    return 0;
}

// The baseline: spawn, read stdout to its end counting lines, reap. Its pipe and its reads are
// the size a task's are, so the two sides wake up as often for the same output.
size_t rawRun(const char *path, const char *argument)
{
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        return 0;
    ::fcntl(out[0], F_SETPIPE_SZ, zuno::platform::ChildProcess::kOutputPipeBytes);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    char *argv[] = {const_cast<char *>(path), const_cast<char *>(argument), nullptr};
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, path, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    size_t lines = 0;
    static char buffer[zuno::platform::StreamPump::kReadBytes];
    for (ssize_t got; spawned == 0 && (got = ::read(out[0], buffer, sizeof buffer)) > 0;) {
        for (const char *p = buffer, *end = buffer + got;
             (p = static_cast<const char *>(std::memchr(p, '\n', end - p))); ++p)
            ++lines;
    }
    ::close(out[0]);
    int status = 0;
    if (spawned == 0)
        ::waitpid(pid, &status, 0);
    return lines;
}

class LineCounter : public zuno::core::ZUNOTaskDelegate {
public:
    void taskReceivedLine(ZUNOBaseTask &, const QString &) override { ++lines; }
    size_t lines = 0;
};

void BM_TrueRaw(benchmark::State &state)
{
    for (auto _ : state)
        rawRun("/bin/true", nullptr);
}

void BM_TrueLocalTask(benchmark::State &state)
{
    for (auto _ : state) {
        ZUNOLocalTask task(QStringLiteral("/bin/true"));
        benchmark::DoNotOptimize(task.runWithError());
    }
}

// One run through a local task; false when a line was lost or added.
bool localTaskRun(bool accumulate)
{
    ZUNOLocalTask task(QString::fromStdString(g_self), QString::fromLatin1(kEmitLines));
    LineCounter counter;
    task.setDelegate(&counter);
    task.setNoOutputAccumulation(!accumulate);
    task.setOutputLimit(ZUNOBaseTask::kUnlimitedOutput);
    const QString output = task.runWithError();
    return counter.lines == kLineCount && (!accumulate || size_t(output.size()) == kTotalBytes - 1);
}

double g_streamingRatio = 0;
double g_accumulatingRatio = 0;

// Each iteration is one round: a raw run, a streaming one and an accumulating one back to back,
// the order turning with the round, so that all three meet the same moment of the machine (the
// child's writes get the processor as the machine gives it). The ratios are the medians of the
// rounds' ratios, in wall time: the rate at which the output is taken from the child.
void BM_LinesInRounds(benchmark::State &state)
{
    using zuno::bench::wallSecondsOf;
    bool ok = true;
    const std::function<void()> passes[] = {
        [&] { ok = ok && rawRun(g_self.c_str(), kEmitLines) == kLineCount; },
        [&] { ok = ok && localTaskRun(false); },
        [&] { ok = ok && localTaskRun(true); },
    };
    std::vector<double> streaming;
    std::vector<double> accumulating;
    std::vector<double> rawSeconds;
    // The reader's own processor time per pass (this process's), which the load does not hide.
    std::vector<double> readerCpu[3];
    for (auto _ : state) {
        double seconds[3] = {};
        const size_t first = streaming.size() % 3;
        for (size_t i = 0; i < 3; ++i) {
            const size_t pass = (first + i) % 3;
            const std::clock_t cpuStart = std::clock();
            seconds[pass] = wallSecondsOf(passes[pass]);
            readerCpu[pass].push_back(double(std::clock() - cpuStart) / CLOCKS_PER_SEC);
        }
        if (!ok) {
            state.SkipWithError("line count differs");
            return;
        }
        streaming.push_back(seconds[0] / seconds[1]);
        accumulating.push_back(seconds[0] / seconds[2]);
        rawSeconds.push_back(seconds[0]);
    }
    g_streamingRatio = zuno::bench::medianOf(streaming);
    g_accumulatingRatio = zuno::bench::medianOf(accumulating);
    state.counters["raw_bytes_per_second"] = double(kTotalBytes) / zuno::bench::medianOf(rawSeconds);
    state.counters["reader_cpu_ms_raw"] = 1e3 * zuno::bench::medianOf(readerCpu[0]);
    state.counters["reader_cpu_ms_streaming"] = 1e3 * zuno::bench::medianOf(readerCpu[1]);
    state.counters["reader_cpu_ms_accumulating"] = 1e3 * zuno::bench::medianOf(readerCpu[2]);
}

double processCpuSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double wallSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The whole process's CPU time while a task waits on a child that prints nothing for 2 s.
void BM_WaitingCpuShare(benchmark::State &state)
{
    for (auto _ : state) {
        ZUNOLocalTask task(QStringLiteral("/bin/sleep"), QStringLiteral("2"));
        const double cpuBefore = processCpuSeconds();
        const double wallBefore = wallSeconds();
        task.runWithError();
        state.counters["cpu_share"] = (processCpuSeconds() - cpuBefore) / (wallSeconds() - wallBefore);
    }
}

// Repeated, so that the ratios compare medians: children share the machine with others.
constexpr int kRepetitions = 5;
BENCHMARK(BM_TrueRaw)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(kRepetitions);
BENCHMARK(BM_TrueLocalTask)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(kRepetitions);
constexpr int kLineRounds = 31;
BENCHMARK(BM_LinesInRounds)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kLineRounds);

BENCHMARK(BM_WaitingCpuShare)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);

// The console table, plus the median real time per iteration of every benchmark.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median" || run.error_occurred)
                continue;
            m_seconds[run.run_name.function_name +
                      (run.run_name.args.empty() ? "" : "/" + run.run_name.args)] =
                run.real_accumulated_time / double(run.iterations);
            const auto share = run.counters.find("cpu_share");
            if (share != run.counters.end())
                m_cpuShare = share->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void printRatios() const
    {
        printRatio("start-to-exit of /bin/true, local task / raw (goal <= 1.25)", "BM_TrueLocalTask",
                   "BM_TrueRaw");
        if (g_streamingRatio > 0) {
            std::printf("%-62s %.2f\n", "line throughput, local task / raw, streaming (goal >= 0.8)",
                        g_streamingRatio);
            std::printf("%-62s %.2f\n",
                        "line throughput, local task / raw, accumulating output (goal >= 0.25)",
                        g_accumulatingRatio);
        }
        if (m_cpuShare >= 0)
            std::printf("%-62s %.4f\n",
                        "CPU while waiting on a silent child, share of wall time (goal <= 0.005)",
                        m_cpuShare);
    }

private:
    void printRatio(const char *label, const std::string &numerator, const std::string &denominator) const
    {
        const auto top = m_seconds.find(numerator);
        const auto bottom = m_seconds.find(denominator);
        if (top == m_seconds.end() || bottom == m_seconds.end() || bottom->second <= 0)
            return;
        std::printf("%-62s %.2f\n", label, top->second / bottom->second);
    }

    std::map<std::string, double> m_seconds;
    double m_cpuShare = -1;
};

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], kEmitLines) == 0)
        return emitLines();
    QCoreApplication app(argc, argv);
    g_self = QCoreApplication::applicationFilePath().toStdString();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
