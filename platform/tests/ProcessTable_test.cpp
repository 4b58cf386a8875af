#include "platform/ChildProcess.h"
#include "platform/ProcessSignal.h"
#include "platform/ProcessTable.h"
#include "platform/linux/HeldProcesses.h"
#include "platform/linux/ProcFs.h"
#include "testing/FolderForOtherUsers.h"
#include "testing/QtPrinters.h"
#include "testing/TempRoot.h"
#include "testing/Unprivileged.h"
#include "testing/Wait.h"

#include <QFile>
#include <csignal>
#include <gtest/gtest.h>
#include <optional>
#include <unistd.h>

namespace zuno::platform {
namespace {

std::optional<ProcessEntry> entryFor(qint64 pid)
{
    QList<ProcessEntry> entries;
    EXPECT_TRUE(ProcessTable::system().snapshot(entries));
    for (const ProcessEntry &entry : entries) {
        if (entry.pid == pid)
            return entry;
    }
    return std::nullopt;
}

// A copy of sleep under name in the temporary root, running until the test ends.
class SleepingCopy {
public:
    SleepingCopy(const testing::ScopedTempRoot &root, const QString &name) : path(root.makePath(name))
    {
        EXPECT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), path));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner);
        ChildProcess::Options options;
        options.stdio = ChildProcess::Stdio::Null;
        EXPECT_TRUE(child.start(path, {QStringLiteral("60")}, options));
    }
    ~SleepingCopy() { child.kill(); }

    QString path;
    ChildProcess child;
};

TEST(ProcessTable, listsAChildWithItsPathUserAndIdentity)
{
    const testing::ScopedTempRoot root;
    const SleepingCopy copy(root, QStringLiteral("solitaire"));
    const auto entry = entryFor(copy.child.pid());
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->path, copy.path);
    EXPECT_EQ(entry->uid, ::geteuid());
    EXPECT_FALSE(entry->deleted);
    EXPECT_NE(entry->identity.inode, 0u);
    EXPECT_NE(entry->identity.startTime, 0u);
}

TEST(ProcessTable, aDeletedExecutableIsListedUnderItsPathAndMarked)
{
    const testing::ScopedTempRoot root;
    const SleepingCopy copy(root, QStringLiteral("chess"));
    ASSERT_TRUE(QFile::remove(copy.path));
    const auto entry = entryFor(copy.child.pid());
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->path, copy.path);
    EXPECT_TRUE(entry->deleted);
}

TEST(ProcessTable, leavesOutKernelThreads)
{
    // kthreadd is pid 2 wherever the table is the host's own.
    if (!QFile::exists(QStringLiteral("/proc/2/status")))
        GTEST_SKIP() << "no kernel thread visible";
    EXPECT_FALSE(entryFor(2));
    EXPECT_TRUE(entryFor(::getpid()));
}

TEST(ProcessTable, listsAnotherUsersProcessUnderItsEffectiveUser)
{
    ZUNO_SKIP_UNLESS_ROOT("starts a process as nobody");
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    // The unprivileged child starts sleep, hands its pid over and leaves it running.
    const int status = testing::runUnprivileged([&] {
        ChildProcess sleeper;
        ChildProcess::Options options;
        options.stdio = ChildProcess::Stdio::Null;
        if (!sleeper.start(QStringLiteral("/bin/sleep"), {QStringLiteral("60")}, options))
            return 1;
        const qint64 pid = sleeper.pid();
        return ::write(pipeFds[1], &pid, sizeof pid) == sizeof pid ? 0 : 2;
    });
    ::close(pipeFds[1]);
    qint64 pid = 0;
    const bool received = ::read(pipeFds[0], &pid, sizeof pid) == sizeof pid;
    ::close(pipeFds[0]);
    ASSERT_EQ(status, 0);
    ASSERT_TRUE(received);
    const auto entry = entryFor(pid);
    ::kill(pid_t(pid), SIGKILL);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->uid, 65534u);
    EXPECT_TRUE(entry->path.endsWith(QStringLiteral("/sleep")));
}

// What the kill did, told apart: killed, had ended (gone, or another start time at its id), or
// left alone as it runs another file; each with the run its handle held, the same whatever handle
// on the process it was taken through, and another for every other process.
TEST(ProcessSignal, endsOnlyTheProcessThatWasExaminedAndSaysWhatBecameOfIt)
{
    using Outcome = ProcessKill::Outcome;
    const testing::ScopedTempRoot root;
    SleepingCopy copy(root, QStringLiteral("chess"));
    SleepingCopy other(root, QStringLiteral("go"));
    const auto entry = entryFor(copy.child.pid());
    ASSERT_TRUE(entry);
    ProcessIdentity identity;
    ASSERT_TRUE(ProcessSignal::system().identityOf(entry->pid, identity));
    EXPECT_EQ(identity, entry->identity);
    const UniqueDescriptor handle(openProcessHandle(entry->pid));
    const UniqueDescriptor otherHandle(openProcessHandle(other.child.pid()));
    const quint64 run = processRunOf(handle.get());
    if (run != 0) {
        EXPECT_NE(processRunOf(otherHandle.get()), run);
    }

    ProcessIdentity later = identity;
    later.startTime += 1;
    ProcessIdentity otherFile = identity;
    otherFile.inode += 1;
    const ProcessKill notLater = ProcessSignal::system().killIfSame(entry->pid, later);
    EXPECT_EQ(notLater.outcome, Outcome::HadEnded);
    EXPECT_EQ(notLater.run, 0u) << "the handle held another process than the one examined";
    const ProcessKill notOtherFile = ProcessSignal::system().killIfSame(entry->pid, otherFile);
    EXPECT_EQ(notOtherFile.outcome, Outcome::RunsAnotherProgram);
    EXPECT_EQ(notOtherFile.run, run);
    EXPECT_FALSE(copy.child.hasExited());

    const ProcessKill killed = ProcessSignal::system().killIfSame(entry->pid, identity);
    EXPECT_EQ(killed.outcome, Outcome::Killed);
    EXPECT_EQ(killed.run, run);
    copy.child.waitForExit();
    EXPECT_TRUE(copy.child.endedBySignal());
    EXPECT_EQ(ProcessSignal::system().killIfSame(entry->pid, identity).outcome, Outcome::HadEnded);
    EXPECT_EQ(ProcessSignal::system().killIfSame(0, {}).outcome, Outcome::Refused);
    EXPECT_FALSE(other.child.hasExited());
}

// The other runs of one user's file are ended, the program itself and another user's run of the
// same file are not; a program whose file has no device and inode ends nothing.
TEST(ProcessSignal, endsTheOtherRunsOfAFileOfOneUserOnly)
{
    ZUNO_SKIP_UNLESS_ROOT("runs the file as nobody as well");
    const testing::FolderForOtherUsers folder;
    ASSERT_TRUE(folder.failure().isEmpty()) << folder.failure().toStdString();
    // A copy of its own: a link would share its inode with every sleep of the machine.
    const QString chess = folder.path() + QStringLiteral("/chess");
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), chess));
    QFile::setPermissions(chess, QFile::permissions(chess) | QFileDevice::ExeOther | QFileDevice::ReadOther);
    const QString nobody = QString::number(testing::UnprivilegedId);
    ChildProcess::Options quiet;
    quiet.stdio = ChildProcess::Stdio::Null;
    ChildProcess program, second, nobodys;
    ASSERT_TRUE(program.start(chess, {QStringLiteral("60")}, quiet));
    ASSERT_TRUE(second.start(chess, {QStringLiteral("60")}, quiet));
    ASSERT_TRUE(nobodys.start(QStringLiteral("/usr/bin/setpriv"),
                              {"--reuid=" + nobody, "--regid=" + nobody, "--clear-groups", "--", chess, "60"},
                              quiet));
    const auto runsChess = [&](const ChildProcess &child) {
        return testing::waitUntil([&] {
            const auto entry = entryFor(child.pid());
            return entry && entry->path == chess;
        });
    };
    for (const ChildProcess *child : {&program, &second, &nobodys})
        ASSERT_TRUE(runsChess(*child));
    const auto examined = entryFor(program.pid());
    ASSERT_TRUE(examined);

    ProcessEntry fileless = *examined;
    fileless.identity.device = fileless.identity.inode = 0;
    EXPECT_TRUE(ProcessSignal::system().killOtherRunsOf(fileless, ::getuid()).isEmpty());

    const QList<KilledProcess> killed = ProcessSignal::system().killOtherRunsOf(*examined, ::getuid());
    ASSERT_EQ(killed.size(), 1);
    EXPECT_EQ(killed.first().process.pid, second.pid());
    EXPECT_EQ(killed.first().process.path, chess);
    second.waitForExit();
    EXPECT_TRUE(second.endedBySignal());
    EXPECT_FALSE(program.hasExited());
    EXPECT_FALSE(nobodys.hasExited());
    program.kill();
    nobodys.kill();
}

} // namespace
} // namespace zuno::platform
