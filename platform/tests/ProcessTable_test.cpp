#include "platform/ChildProcess.h"
#include "platform/ProcessSignal.h"
#include "platform/ProcessTable.h"
#include "testing/QtPrinters.h"
#include "testing/TempRoot.h"
#include "testing/Unprivileged.h"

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

TEST(ProcessSignal, endsOnlyTheProcessThatWasExamined)
{
    const testing::ScopedTempRoot root;
    SleepingCopy copy(root, QStringLiteral("chess"));
    const auto entry = entryFor(copy.child.pid());
    ASSERT_TRUE(entry);
    ProcessIdentity identity;
    ASSERT_TRUE(ProcessSignal::system().identityOf(entry->pid, identity));
    EXPECT_EQ(identity, entry->identity);

    ProcessIdentity later = identity;
    later.startTime += 1;
    ProcessIdentity otherFile = identity;
    otherFile.inode += 1;
    for (const ProcessIdentity &other : {later, otherFile})
        EXPECT_FALSE(ProcessSignal::system().killIfSame(entry->pid, other));
    EXPECT_FALSE(copy.child.hasExited());

    EXPECT_TRUE(ProcessSignal::system().killIfSame(entry->pid, identity));
    copy.child.waitForExit();
    EXPECT_TRUE(copy.child.endedBySignal());
    EXPECT_FALSE(ProcessSignal::system().killIfSame(entry->pid, identity));
    EXPECT_FALSE(ProcessSignal::system().killIfSame(0, {}));
}

} // namespace
} // namespace zuno::platform
