// One restricted-software rescan (fewSecondHandler) over a table of 2,000 processes against a
// 500-entry list, with a kill, a removal and a command that only record, against a baseline
// of one shell-pattern match of every prepared pattern with every process's prepared last
// component under the same thread locale. Goal: the pass takes at most twice the baseline, in
// processor time, the median of the ratios of 15 rounds of one pass beside one baseline run.

#include "agent/BlacklistMatching.h"
#include "agent/EnforceRestrictionsAgentStrategy.h"
#include "agent/tests/RestrictionFakes.h"
#include "bench/CpuRatio.h"
#include "platform/ShellPattern.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>

namespace {

using namespace zuno::agent;
using zuno::platform::ProcessEntry;

constexpr int kProcesses = 2000;
constexpr int kBundled = 100;
constexpr int kReported = 10;

class CountingCommand : public StrategyCommand {
public:
    QString userName() const override { return QStringLiteral("bench"); }
    void postNotificationToDaemon(const QString &, const QVariantMap &) override { ++posts; }
    qint64 posts = 0;
};

// 400 loose names, 50 exact names, 30 loose ".app" patterns and 20 absolute paths; the
// first ten names only report, the rest kill and delete.
QList<testkit::Entry> entries()
{
    QList<testkit::Entry> list;
    const auto add = [&](const QString &process, bool exact) {
        const bool acts = list.size() >= kReported;
        list.append({QString::number(list.size() + 1), process, exact, acts, acts});
    };
    for (int i = 0; i < 400; ++i)
        add(QStringLiteral("Tool%1Helper").arg(i), false);
    for (int i = 0; i < 50; ++i)
        add(QStringLiteral("Exact%1").arg(i), true);
    for (int i = 0; i < 30; ++i)
        add(QStringLiteral("Suite%1.app").arg(i), false);
    for (int i = 0; i < 20; ++i)
        add(QStringLiteral("/opt/vendor%1/Bundle.app").arg(i), false);
    return list;
}

// Paths of 3 to 7 components, 100 inside "<name>.app" folders, five owners; the first ten
// run programs that the report-only entries name.
QList<ProcessEntry> processes()
{
    static const uint owners[] = {0, 1, 2, 100, 65534};
    QList<ProcessEntry> table;
    for (int i = 0; i < kProcesses; ++i) {
        QString path;
        if (i < kBundled) {
            path = QStringLiteral("/opt/Game%1.app/Contents/MacOS/game%1").arg(i);
        } else {
            for (int depth = 0; depth < 2 + i % 5; ++depth)
                path += QStringLiteral("/folder%1").arg((i + depth) % 37);
        }
        const QString name =
            i < kReported ? QStringLiteral("tool%1helper").arg(i) : QStringLiteral("proc%1").arg(i);
        table.append({1000 + i, owners[i % 5], path + QLatin1Char('/') + name, false, {1, quint64(i), 1}});
    }
    return table;
}

struct Fixture {
    Fixture()
    {
        setenv("ZUNO_ROOT", QFile::encodeName(folder.path()).constData(), 1);
        QDir().mkpath(folder.path() + QStringLiteral("/var/lib/zuno"));
        QFile file(folder.path() + QStringLiteral("/var/lib/zuno/.blacklist.xml"));
        if (file.open(QIODevice::WriteOnly))
            file.write(testkit::listXml(entries()));
        file.close();
        table.entries = processes();
        strategy = std::make_unique<EnforceRestrictionsAgentStrategy>(
            RestrictionServices{&table, &signal, &removal});
        strategy->setCommand(command);
        for (auto it = strategy->blacklist().cbegin(); it != strategy->blacklist().cend(); ++it)
            patterns.append(
                BlacklistMatching::preparePattern(it.key(), it.value().requireExactMatch()).loweredBytes);
        for (const ProcessEntry &entry : std::as_const(table.entries))
            lastComponents.append(entry.path.section(QLatin1Char('/'), -1).toLower().toUtf8());
    }

    void pass() { strategy->fewSecondHandler(); }

    int baseline() const
    {
        int matched = 0;
        for (const QByteArray &last : lastComponents) {
            for (const QByteArray &pattern : patterns)
                matched += zuno::platform::shellPatternMatches(pattern, last);
        }
        return matched;
    }

    QTemporaryDir folder;
    testkit::FixedProcessTable table;
    testkit::RecordingSignal signal;
    testkit::RecordingRemoval removal;
    std::shared_ptr<CountingCommand> command = std::make_shared<CountingCommand>();
    std::unique_ptr<EnforceRestrictionsAgentStrategy> strategy;
    QList<QByteArray> patterns;
    QList<QByteArray> lastComponents;
};

Fixture &fixture()
{
    static Fixture made;
    return made;
}

void BM_Baseline(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(fixture().baseline());
}

void BM_Rescan(benchmark::State &state)
{
    for (auto _ : state)
        fixture().pass();
}

BENCHMARK(BM_Baseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rescan)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // The process handler of a match reads the system version through a task, which needs one.
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const qint64 before = fixture().command->posts;
    fixture().pass();
    std::printf("reports per rescan (ten report-only matches, each with its launch report): %lld\n",
                fixture().command->posts - before);
    std::printf("pass/baseline = %.2f (goal <= 2.0)\n",
                zuno::bench::medianCpuRatio([] { fixture().pass(); },
                                            [] { benchmark::DoNotOptimize(fixture().baseline()); }));
    return 0;
}
