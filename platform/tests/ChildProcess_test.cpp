#include "platform/ChildProcess.h"
#include "platform/LowLevelIO.h"
#include "platform/PrivilegeBackend.h"
#include "platform/ProcessSignal.h"
#include "platform/StreamPump.h"
#include "testing/CallsFromOtherThreads.h"
#include "testing/Descriptors.h"
#include "testing/ProcessState.h"
#include "testing/Wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>

using namespace zuno::platform;
using zuno::testing::processState;
using zuno::testing::readToEnd;
using zuno::testing::standardOutputOf;
using zuno::testing::waitUntil;

namespace {

constexpr int kLeakedFd = 57;

// While it lives, the calling thread blocks SIGUSR1 and the process ignores SIGHUP, and a
// descriptor without close-on-exec sits at kLeakedFd: what a host may do to itself.
class CarelessHost {
public:
    CarelessHost()
    {
        sigset_t usr1;
        sigemptyset(&usr1);
        sigaddset(&usr1, SIGUSR1);
        pthread_sigmask(SIG_BLOCK, &usr1, &m_mask);
        m_hup = ::signal(SIGHUP, SIG_IGN);
        ::dup2(STDERR_FILENO, kLeakedFd);
    }
    ~CarelessHost()
    {
        ::close(kLeakedFd);
        ::signal(SIGHUP, m_hup);
        pthread_sigmask(SIG_SETMASK, &m_mask, nullptr);
    }

private:
    sigset_t m_mask;
    sighandler_t m_hup;
};

const QString kHygieneScript = QStringLiteral("[ -e /proc/self/fd/%1 ] && echo leaked; "
                                              "grep -E '^Sig(Blk|Ign)' /proc/self/status")
                                   .arg(kLeakedFd);

// What a child reports of its signals: "leaked" for our descriptor, then the blocked and the
// ignored signals among the standard ones (the C library keeps its own two above them ignored).
QString signalReport(const QByteArray &output)
{
    QString report;
    for (const QByteArray &line : output.split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() == 2)
            report += QString::fromLatin1(fields[0]) +
                      QString::number(fields[1].toULongLong(nullptr, 16) & 0x7fffffff) + ' ';
        else if (!line.isEmpty())
            report += QString::fromLatin1(line) + ' ';
    }
    return report;
}
const QString kCleanSignals = QStringLiteral("SigBlk:0 SigIgn:0 ");

int threadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// Starts script in a shell that leads a process group of its own and pumps its output until it
// holds marker: the output so far, or nothing when the start failed or the marker never came.
std::optional<QByteArray> startGroupUntil(ChildProcess &child, const QString &script, const char *marker)
{
    ChildProcess::Options options;
    options.processGroup = true;
    if (!child.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script}, options))
        return std::nullopt;
    QByteArray output;
    const bool marked = waitUntil([&] {
        child.pump(50, [&](ChildProcess::Channel, const QByteArray &data) { output += data; });
        return output.contains(marker);
    });
    return marked ? std::optional(output) : std::nullopt;
}

} // namespace

TEST(ChildProcess, EveryStartPathLeavesOurDescriptorsAndSignalSettingsBehind)
{
    CarelessHost host;
    ChildProcess child;
    ASSERT_TRUE(child.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), kHygieneScript}, QString()));
    EXPECT_EQ(signalReport(standardOutputOf(child)), kCleanSignals) << "local child";

    // The path of root children and of detached helpers.
    int stream = -1;
    ASSERT_EQ(
        spawnWithTwoWayStream({QStringLiteral("/bin/sh"), QStringLiteral("-c"), kHygieneScript}, &stream),
        errAuthorizationSuccess);
    UniqueDescriptor owned(stream);
    EXPECT_EQ(signalReport(readToEnd(owned.get())), kCleanSignals) << "two-way stream child";
}

TEST(ChildProcess, ChildrenLeftRunningShareOneReaperAndEndAsNoZombie)
{
    constexpr int kChildren = 8;
    QList<qint64> pids;
    const int before = threadCount();
    for (int i = 0; i < kChildren; ++i) {
        ChildProcess child;
        ASSERT_TRUE(child.start(QStringLiteral("/bin/sleep"), {QStringLiteral("0.3")}, QString()));
        pids << child.pid();
    }
    EXPECT_LE(threadCount(), before + 1) << "one reaper thread, not one waiter per child";
    EXPECT_TRUE(waitUntil(
        [&] {
            for (qint64 pid : pids) {
                if (QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid)))
                    return false;
            }
            return true;
        },
        std::chrono::seconds(10)))
        << "every child reaped";
}

TEST(ChildProcess, KillEndsAChildThatIgnoresTerminate)
{
    ChildProcess child;
    ASSERT_TRUE(startGroupUntil(child, QStringLiteral("trap '' TERM; echo ready; read x"), "ready"));
    child.terminate();
    EXPECT_FALSE(ChildProcess::waitForProcessEnd(child.pid(), 200)) << "TERM is ignored";
    child.kill();
    EXPECT_TRUE(ChildProcess::waitForProcessEnd(child.pid(), 10000));
    EXPECT_EQ(child.waitForExit(), SIGKILL);
    EXPECT_TRUE(child.endedBySignal());
}

TEST(ChildProcess, WaitsForTheEndOfAnotherProcess)
{
    ChildProcess child;
    ASSERT_TRUE(child.start(QStringLiteral("/bin/sh"),
                            {QStringLiteral("-c"), QStringLiteral("read x || true")}, QString()));
    EXPECT_FALSE(ChildProcess::waitForProcessEnd(child.pid(), 50));
    EXPECT_FALSE(child.hasExited());
    child.closeStdinWhenWritten();
    EXPECT_TRUE(ChildProcess::waitForProcessEnd(child.pid(), 10000));
    EXPECT_TRUE(child.hasExited());
    EXPECT_EQ(child.waitForExit(), 0);
    child.terminate(); // reaped: nothing to signal, and no process that took over the id
}

TEST(ChildProcess, TerminateEndsTheWholeProcessGroup)
{
    ChildProcess child;
    // The background sleep keeps the output open after the shell has ended.
    ASSERT_TRUE(startGroupUntil(child, QStringLiteral("sleep 30 & echo started"), "started"));
    child.terminate();
    EXPECT_TRUE(child.terminateRequested());
    standardOutputOf(child);
    EXPECT_FALSE(child.isOutputOpen(ChildProcess::Channel::Stdout)) << "the output ends with the group";
}

TEST(ChildProcess, AGroupIsTerminatedByItsLeadersIdAlone)
{
    // How a program stops a group that an earlier run of it started: by the leader's id.
    ChildProcess child;
    const auto output = startGroupUntil(child, QStringLiteral("sleep 30 & echo $!; wait"), "\n");
    ASSERT_TRUE(output);
    const qint64 member = output->trimmed().toLongLong();
    // 0 and -1 would name this process's own group and every process: refused, and this
    // test lives on to say so.
    EXPECT_FALSE(terminateProcessGroup(0));
    EXPECT_FALSE(terminateProcessGroup(-1));

    ASSERT_TRUE(terminateProcessGroup(child.pid()));
    EXPECT_EQ(child.waitForExit(), SIGTERM);
    EXPECT_TRUE(child.endedBySignal());
    EXPECT_TRUE(waitUntil([&] {
        const char state = processState(member);
        return state == 0 || state == 'Z';
    })) << "the member ended with its leader";
}

TEST(ChildProcess, SuspendStopsTheChildAndItsGroupUntilResume)
{
    ChildProcess child;
    // The shell names the command it left in the background, a member of its group.
    const auto output = startGroupUntil(child, QStringLiteral("sleep 30 & echo $!; wait"), "\n");
    ASSERT_TRUE(output);
    const QList<qint64> group{child.pid(), output->trimmed().toLongLong()};
    const auto allStopped = [&](bool stopped) {
        return std::all_of(group.cbegin(), group.cend(),
                           [&](qint64 pid) { return (processState(pid) == 'T') == stopped; });
    };
    ASSERT_TRUE(allStopped(false));

    child.suspend();
    EXPECT_TRUE(waitUntil([&] { return allStopped(true); })) << "leader and member stopped";
    child.resume();
    EXPECT_TRUE(waitUntil([&] { return allStopped(false); })) << "leader and member go on";

    child.terminate();
    EXPECT_EQ(child.waitForExit(), SIGTERM) << "a child that goes on takes the terminate signal";
    child.suspend(); // reaped: nothing to signal, and no process that took over the id
    child.resume();
}

TEST(ChildProcess, NullStreamsLeaveTheChildNoneOfOurs)
{
    QTemporaryDir dir;
    const QString report = dir.filePath("streams");
    ChildProcess::Options options;
    options.stdio = ChildProcess::Stdio::Null;
    ChildProcess child;
    // The shell's own descriptors, read in subshells while the shell's are as it got them.
    ASSERT_TRUE(child.start(QStringLiteral("/bin/sh"),
                            {QStringLiteral("-c"), QStringLiteral("streams=\"$(readlink /proc/$$/fd/0) "
                                                                  "$(readlink /proc/$$/fd/1) "
                                                                  "$(readlink /proc/$$/fd/2)\"; "
                                                                  "echo \"$streams\" > '%1'")
                                                       .arg(report)},
                            options));
    EXPECT_FALSE(child.isOutputOpen(ChildProcess::Channel::Stdout));
    EXPECT_FALSE(child.isOutputOpen(ChildProcess::Channel::Stderr));
    EXPECT_EQ(child.waitForExit(), 0);
    QFile file(report);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "/dev/null /dev/null /dev/null\n");
}

// What a child kept alive goes once it is reaped, with none of the child's locks held: its end
// may reach the child, here from another thread as an object that waits for its worker would.
TEST(ChildProcess, WhatTheChildKeptGoesAfterItsLock)
{
    ChildProcess child;
    zuno::testing::CallsFromOtherThreads calls;
    ChildProcess::Options options;
    options.keepUntilExit =
        std::shared_ptr<void>(nullptr, [&](void *) { calls.callWithin([&] { child.hasExited(); }); });
    ASSERT_TRUE(child.start(QStringLiteral("/bin/true"), {}, options));
    options.keepUntilExit.reset(); // the child holds the last handle
    EXPECT_EQ(child.waitForExit(), 0);
    EXPECT_EQ(calls.made(), 1);
    EXPECT_EQ(calls.late(), 0) << "the child's lock was held while what it kept went";
}

// When both outputs are ready at once, standard output is read first: the order in which a
// sequential command wrote them, whenever the reader wakes.
TEST(StreamPump, ATieIsReadStandardOutputFirst)
{
    int out[2];
    int err[2];
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(err, O_CLOEXEC), 0);
    ASSERT_EQ(::write(out[1], "one\n", 4), 4);
    ASSERT_EQ(::write(err[1], "two\n", 4), 4);
    ::close(out[1]);
    ::close(err[1]);
    StreamPump pump;
    pump.adopt(-1, out[0], err[0]);
    QStringList order;
    pump.pump(0, [&order](StreamPump::Channel channel, const QByteArray &data) {
        order << (channel == StreamPump::Channel::Stdout ? "out:" : "err:") + QString::fromLatin1(data);
    });
    EXPECT_EQ(order, QStringList({"out:one\n", "err:two\n"}));
}
