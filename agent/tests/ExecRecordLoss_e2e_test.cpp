// The agent's launch check when the kernel drops its records of the execs. Flooding one
// processor's ring makes every reader of those records on the machine lose some meanwhile: this
// program runs alone (RUN_SERIAL).

#include "agent/tests/RestrictedAgent.h"
#include "platform/ChildProcess.h"
#include "testing/ChildLines.h"
#include "testing/ProcessState.h"
#include "testing/Unprivileged.h"
#include "testing/Wait.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QStringList>
#include <csignal>
#include <gtest/gtest.h>
#include <list>
#include <memory>
#include <sched.h>
#include <unistd.h>

using namespace zuno;
using namespace zuno::agent;
using testkit::AgentWithRestrictedChess;

namespace {

using RestrictedLaunches = testkit::RestrictedLaunchTest;

// The first process that starts on cpu at its exec runs program with arguments.
QStringList onProcessor(int cpu, const QString &program, const QStringList &arguments)
{
    return QStringList{QStringLiteral("/usr/bin/python3"), QStringLiteral("-c"),
                       QStringLiteral("import os, sys\nos.sched_setaffinity(0, {int(sys.argv[1])})\n"
                                      "os.execv(sys.argv[2], sys.argv[2:])\n"),
                       QString::number(cpu), program} +
           arguments;
}

// The agent's reader held (stopped, as a busy agent is) while a process maps a file executable
// again and again on one processor, filling that processor's ring of exec records: the loss is
// said in the client log as the kernel tells it (not for each record), and a restricted run on
// that processor after it is reported.
TEST_F(RestrictedLaunches, ALossOfExecRecordsIsLoggedAndARunAfterItIsReported)
{
    AgentWithRestrictedChess agent;
    ASSERT_TRUE(listens(agent));
    cpu_set_t allowed;
    ASSERT_EQ(::sched_getaffinity(0, sizeof(allowed), &allowed), 0);
    int cpu = 0;
    while (!CPU_ISSET(cpu, &allowed))
        ++cpu;
    const QString mapped = agent.harness.root().writeFile("mapped", QByteArray(4096, '\0'));
    // It floods once told to, so that the agent is held no longer than the flood takes.
    zuno::testing::ChildLines flooder(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
         QStringLiteral(
             "import mmap, os, sys\nos.sched_setaffinity(0, {int(sys.argv[1])})\n"
             "fd = os.open(sys.argv[2], os.O_RDONLY)\nprint('ready', flush=True)\nsys.stdin.readline()\n"
             "for _ in range(30000):\n"
             "    mmap.mmap(fd, 4096, mmap.MAP_PRIVATE, mmap.PROT_READ | mmap.PROT_EXEC).close()\n"
             "print('flooded', flush=True)\n"),
         QString::number(cpu), mapped});
    ASSERT_EQ(flooder.nextLine(std::chrono::seconds(30)).trimmed(), "ready");

    const pid_t reader = pid_t(agent.agent->pid());
    ASSERT_EQ(::kill(reader, SIGSTOP), 0);
    // It goes on with the test, however the test ends.
    const std::shared_ptr<void> goOn(nullptr, [reader](void *) { ::kill(reader, SIGCONT); });
    EXPECT_TRUE(zuno::testing::waitUntil([&] { return zuno::testing::processState(reader) == 'T'; }));
    flooder.writeLine(QStringLiteral("go"));
    EXPECT_EQ(flooder.nextLine(std::chrono::seconds(60)).trimmed(), "flooded");
    ASSERT_EQ(::kill(reader, SIGCONT), 0);

    // The kernel says how many records it dropped with the first record that finds room again on
    // that processor: runs there give it, and their starts are read with it.
    platform::ChildProcess::Options quiet;
    quiet.stdio = platform::ChildProcess::Stdio::Null;
    const auto runOnProcessor = [&](platform::ChildProcess &run, const QString &program,
                                    const QStringList &arguments) {
        const QStringList command = onProcessor(cpu, program, arguments);
        return run.start(command.first(), command.mid(1), quiet);
    };
    // The client log's lines on the processor's losses, and the records they say were dropped.
    // A full ring's loss is said once it has room again, which a smaller record may find while
    // the flood goes on (then the rest is said apart); on a busy machine another processor's ring
    // may be full too, and said on the same line or another.
    static const QRegularExpression lossLine(QStringLiteral(
        "Program starts may have gone unchecked: the kernel dropped ([0-9]+) of its records of "
        "program starts \\(the rings? of processors? ([0-9, ]+) w"));
    const auto losses = [&] {
        std::pair<int, qint64> linesAndRecords{0, 0};
        for (const QString &line : QString::fromUtf8(agent.clientLog()).split(QLatin1Char('\n'))) {
            const QRegularExpressionMatch match = lossLine.match(line);
            if (match.hasMatch() &&
                match.captured(2).split(QStringLiteral(", ")).contains(QString::number(cpu))) {
                ++linesAndRecords.first;
                linesAndRecords.second += match.captured(1).toLongLong();
            }
        }
        return linesAndRecords;
    };
    std::list<platform::ChildProcess> triggers;
    const bool said = zuno::testing::waitUntil([&] {
        if (losses().second >= 1000)
            return true;
        triggers.emplace_back();
        runOnProcessor(triggers.back(), QStringLiteral("/bin/true"), {});
        zuno::testing::waitUntil([&] { return triggers.back().hasExited(); });
        return losses().second >= 1000;
    });
    EXPECT_TRUE(said && losses().first <= 3)
        << losses().first << " lines for " << losses().second << " records dropped:\n"
        << agent.clientLog().constData();

    platform::ChildProcess run;
    ASSERT_TRUE(runOnProcessor(run, agent.chess, {QStringLiteral("0.01")}));
    EXPECT_TRUE(zuno::testing::waitUntil([&] { return agent.reported().contains(run.pid()); }))
        << "the run after the loss was not reported";
    run.waitForExit();
}

} // namespace
