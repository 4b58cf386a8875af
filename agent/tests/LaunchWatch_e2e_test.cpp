// The built agent's launch watch as the machine around it changes: its file systems unmounted
// while it is stopped or frozen, or mounted again where one was; the kernel's queue of exec events
// overflowing while it is stopped; its descriptors nearly all taken. Each case follows the
// program starts of the test's own tmpfs mounts alone (RestrictedAgent.h).

#include "agent/tests/RestrictedAgent.h"
#include "platform/ChildProcess.h"
#include "testing/CgroupFreezer.h"
#include "testing/ProcessState.h"
#include "testing/TmpfsMount.h"
#include "testing/Wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

extern char **environ;

using namespace zuno;
using namespace zuno::agent;
using testkit::AgentWithRestrictedChess;
using testkit::deviceOf;
using testkit::restrictedRunSeconds;
using testkit::runToEnd;
using testkit::stoppedWhole;

namespace {

using LaunchWatch = testkit::RestrictedLaunchTest;

constexpr char kLossLine[] = "Program starts may have gone unchecked: ";

// Whether the agent marked the file system mounted at path.
bool marks(const AgentWithRestrictedChess &agent, const QString &path)
{
    const QString mark = zuno::testing::fileSystemMark(deviceOf(path));
    return zuno::testing::waitUntil(
        [&] { return zuno::testing::fanotifyMarks(agent.agent->pid()).contains(mark); });
}

// Stopped (SIGSTOP, as a terminal's ^Z stops it) or frozen in a cgroup, the agent holds none of
// the file systems it follows: root unmounts one a program was started from meanwhile, and the
// agent checks launches as before once it goes on.
TEST_F(LaunchWatch, AStoppedOrFrozenAgentKeepsNoFileSystemBusy)
{
    AgentWithRestrictedChess agent;
    ASSERT_TRUE(listens(agent));
    const qint64 pid = agent.agent->pid();
    zuno::testing::CgroupFreezer freezer;
    for (const testkit::AgentHold &way : testkit::agentHolds(pid, freezer)) {
        SCOPED_TRACE(way.what);
        zuno::testing::TmpfsMount stick(agent.harness.watchedFolder() + "/stick-" + way.what);
        ASSERT_TRUE(stick.failure().isEmpty()) << stick.failure().toStdString();
        const QString program = stick.copyProgram("/bin/true", "tool");
        ASSERT_TRUE(marks(agent, stick.path())) << "the agent did not mark the tmpfs mounted since";
        ASSERT_TRUE(way.hold());
        EXPECT_TRUE(zuno::testing::waitUntil([&] {
            const char state = zuno::testing::processState(pid);
            return state == 'T' || state == 'D' || state == 'S';
        }));
        for (int run = 0; run < 3; ++run)
            EXPECT_EQ(runToEnd(program), 0);
        const int unmounted = ::umount2(QFile::encodeName(stick.path()).constData(), 0);
        const int error = errno;
        ASSERT_TRUE(way.release());
        EXPECT_EQ(unmounted, 0) << "umount: " << std::strerror(error);
        EXPECT_EQ(runToEnd(agent.chess, {restrictedRunSeconds()}), SIGKILL)
            << "checked once the agent went on";
    }
}

// A tmpfs unmounted and mounted again at one place while the agent is stopped (the new file
// system may have the mount id and the device number of the one before) is followed: a
// restricted application started from it is killed at its launch.
TEST_F(LaunchWatch, AFileSystemMountedAgainAtOnePlaceIsFollowed)
{
    AgentWithRestrictedChess agent({{}, {"again/go"}});
    ASSERT_TRUE(listens(agent));
    const QString place = agent.harness.watchedFolder() + "/again";
    std::optional<zuno::testing::TmpfsMount> again(std::in_place, place);
    ASSERT_TRUE(again->failure().isEmpty()) << again->failure().toStdString();
    ASSERT_TRUE(marks(agent, place));
    const pid_t pid = pid_t(agent.agent->pid());
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(::kill(pid, SIGSTOP), 0);
        EXPECT_TRUE(zuno::testing::waitUntil([&] { return stoppedWhole(pid); }));
        const int unmounted = ::umount2(QFile::encodeName(place).constData(), 0);
        again.reset();
        again.emplace(place);
        ASSERT_EQ(::kill(pid, SIGCONT), 0);
        ASSERT_EQ(unmounted, 0);
        ASSERT_TRUE(again->failure().isEmpty()) << again->failure().toStdString();
        EXPECT_TRUE(marks(agent, place)) << "the file system mounted again was not marked";
        const QString go = again->copyProgram("/bin/sleep", "go");
        agent.writeEntry("go", "Go", go);
        platform::ChildProcess::Options quiet;
        quiet.stdio = platform::ChildProcess::Stdio::Null;
        platform::ChildProcess run;
        ASSERT_TRUE(run.start(go, {restrictedRunSeconds()}, quiet));
        EXPECT_EQ(run.waitForExit(), SIGKILL) << "not killed at launch";
        EXPECT_TRUE(zuno::testing::waitUntil([&] { return agent.reported(go).contains(run.pid()); }));
    }
}

// More starts than the kernel's queue holds come while the agent is stopped: the kernel drops
// the rest and keeps one record of that, without a count, and the agent says that starts went
// unexamined without a number it does not have.
TEST_F(LaunchWatch, AnOverflowIsSaidWithoutACount)
{
    AgentWithRestrictedChess agent;
    ASSERT_TRUE(listens(agent));
    QFile queued("/proc/sys/fs/fanotify/max_queued_events");
    ASSERT_TRUE(queued.open(QIODevice::ReadOnly));
    const int overflowing = queued.readAll().trimmed().toInt() + 100;
    // Starts of files that are no program: each exec fails (ENOEXEC) once the kernel has told of
    // it. The kernel merges the starts of one file by one process that wait in its queue: each
    // file is a link of its own.
    const QString junk = agent.watched.path() + "/junk";
    QFile file(junk);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("no program\n");
    file.close();
    ASSERT_EQ(::chmod(QFile::encodeName(junk).constData(), 0755), 0);
    QList<QByteArray> links;
    for (int link = 0; link < overflowing; ++link) {
        links << QFile::encodeName(junk) + '-' + QByteArray::number(link);
        ASSERT_EQ(::link(QFile::encodeName(junk).constData(), links.last().constData()), 0);
    }
    const pid_t pid = pid_t(agent.agent->pid());
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    // Stopped before the first start: it reads none of them until it goes on.
    ASSERT_TRUE(zuno::testing::waitUntil([&] { return stoppedWhole(pid); }));
    for (const QByteArray &path : links) {
        char *const arguments[] = {const_cast<char *>(path.constData()), nullptr};
        ASSERT_EQ(::execve(path.constData(), arguments, environ), -1);
        ASSERT_EQ(errno, ENOEXEC);
    }
    ASSERT_EQ(::kill(pid, SIGCONT), 0);
    ASSERT_TRUE(zuno::testing::waitUntil([&] { return agent.clientLog().contains(kLossLine); }))
        << agent.clientLog().constData();
    const QByteArray log = agent.clientLog();
    const QByteArray line = log.mid(log.indexOf(kLossLine)).split('\n').first();
    EXPECT_TRUE(
        line.startsWith(QByteArray(kLossLine) +
                        "program starts went by unexamined (the kernel's queue of exec events was full)"))
        << line.constData();
    EXPECT_FALSE(QRegularExpression("[0-9]+ program starts").match(QString::fromUtf8(line)).hasMatch())
        << line.constData();
    EXPECT_EQ(runToEnd(agent.chess, {restrictedRunSeconds()}), SIGKILL) << "the watch goes on";
}

// The lowest descriptor number that process pid does not use: the limit below which it can open
// nothing more.
rlim_t lowestFreeDescriptor(qint64 pid)
{
    QSet<int> used;
    for (const QString &fd : QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::System))
        used.insert(fd.toInt());
    int free = 0;
    while (used.contains(free))
        ++free;
    return rlim_t(free);
}

// The starts the agent said it could not examine, by the counts of its loss lines.
int startsSaidUnexamined(const QByteArray &log)
{
    static const QRegularExpression count(
        "Program starts may have gone unchecked: [^\\n]*?([0-9]+) program starts "
        "could not be examined");
    int total = 0;
    for (auto match = count.globalMatch(QString::fromUtf8(log)); match.hasNext();)
        total += match.next().captured(1).toInt();
    return total;
}

// With its descriptors all taken, or all but one (its limit lowered to its lowest free
// descriptor number, or one above), the kernel cannot make the pidfd of a start, or the agent
// cannot open its file: a restricted application is killed at its launch or said as a start
// that could not be examined, one each; never taken for one that had ended (its user unknown, or
// the kill said to be moot).
TEST_F(LaunchWatch, AnAgentShortOfDescriptorsKillsAtLaunchOrSaysALoss)
{
    AgentWithRestrictedChess agent;
    ASSERT_TRUE(listens(agent));
    const qint64 pid = agent.agent->pid();
    rlimit roomy{};
    ASSERT_EQ(::prlimit(pid_t(pid), RLIMIT_NOFILE, nullptr, &roomy), 0);
    int unkilled = 0;
    for (int run = 0; run < 20; ++run) {
        SCOPED_TRACE(run);
        const rlimit limit{lowestFreeDescriptor(pid) + rlim_t(run % 2), roomy.rlim_max};
        ASSERT_EQ(::prlimit(pid_t(pid), RLIMIT_NOFILE, &limit, nullptr), 0) << std::strerror(errno);
        const int status = runToEnd(agent.chess, {restrictedRunSeconds()});
        ASSERT_EQ(::prlimit(pid_t(pid), RLIMIT_NOFILE, &roomy, nullptr), 0);
        unkilled += status != SIGKILL;
        EXPECT_FALSE(agent.clientLog().contains("the kill was moot")) << agent.clientLog().constData();
    }
    // Losses are said at most once a minute, all that gathered meanwhile in one line.
    EXPECT_TRUE(zuno::testing::waitUntil([&] { return startsSaidUnexamined(agent.clientLog()) >= unkilled; },
                                         std::chrono::seconds(90)))
        << unkilled << " runs were not killed at launch: " << agent.clientLog().constData();
    EXPECT_LE(startsSaidUnexamined(agent.clientLog()), 20) << agent.clientLog().constData();
}

} // namespace
