// Program starts held by the kernel until they were looked at, for root's own starts of copies of
// sleep on tmpfs mounts of the test's: what the hold marks, what it records of a start, and how
// a stalled answering lets every start go.

#include "platform/ChildProcess.h"
#include "platform/linux/ExecHold.h"
#include "testing/ProcessState.h"
#include "testing/TmpfsMount.h"
#include "testing/Unprivileged.h"
#include "testing/Wait.h"

#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zuno::platform;
using zuno::testing::fanotifyMarks;
using zuno::testing::fileSystemMark;
using zuno::testing::TmpfsMount;
using zuno::testing::waitUntil;

namespace {

// What a record said, its descriptors aside.
struct Seen {
    qint64 thread = 0;
    qint64 process = 0;
    qint64 parent = 0;
    uint uid = 0;
    quint64 device = 0;
    quint64 inode = 0;
    QString path;
    bool deleted = false;
    bool handle = false;
};

quint64 deviceOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_dev : 0;
}

class ExecHoldTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZUNO_SKIP_UNLESS_ROOT("holding program starts takes root");
        QFile::setPermissions(dir.path(), QFile::permissions(dir.path()) | QFileDevice::ReadOther |
                                              QFileDevice::ExeOther);
        held = std::make_unique<TmpfsMount>(folder() + "/a");
        ASSERT_TRUE(held->failure().isEmpty()) << held->failure().toStdString();
        chess = held->copyProgram("/bin/sleep", "chess");
        ASSERT_FALSE(chess.isEmpty());
    }

    // The folder whose tmpfs mounts the hold marks.
    QString folder() const { return dir.path() + "/held"; }

    std::unique_ptr<ExecHold> make(ExecHold::Options options = {})
    {
        options.testFolder = folder();
        ExecHold::Handlers handlers;
        handlers.record = [this](ExecHold::Record &record) {
            seen.append({record.thread, record.process, record.parent, record.uid, record.device,
                         record.inode, record.path, record.deleted, record.handle.isOpen()});
        };
        handlers.stalled = [this](const QString &reason) { stalls << reason; };
        auto hold = std::make_unique<ExecHold>(0, handlers, options);
        return hold->isOpen() ? std::move(hold) : nullptr;
    }

    // Runs program (with a run of no time) to its end; its pid.
    static qint64 run(const QString &program, const QStringList &arguments = {"0"})
    {
        ChildProcess child;
        ChildProcess::Options quiet;
        quiet.stdio = ChildProcess::Stdio::Null;
        EXPECT_TRUE(child.start(program, arguments, quiet)) << program.toStdString();
        EXPECT_EQ(child.waitForExit(), 0) << program.toStdString();
        return child.pid();
    }

    // The paths of the records taken so far.
    QStringList seenPaths() const
    {
        QStringList paths;
        for (const Seen &record : seen)
            paths << record.path;
        return paths;
    }

    QTemporaryDir dir;
    std::unique_ptr<TmpfsMount> held;
    QString chess;
    QList<Seen> seen;
    QStringList stalls;
};

// Only the tmpfs mounts at or below its folder are marked, each as a file system, those mounted
// there later too; nothing while it is not marked.
TEST_F(ExecHoldTest, MarksNothingButTheTmpfsMountsBelowItsFolderAndFollowsThem)
{
    TmpfsMount elsewhere(dir.path() + "/elsewhere");
    ASSERT_TRUE(elsewhere.failure().isEmpty());
    const QString elsewhereChess = elsewhere.copyProgram("/bin/sleep", "chess");
    const auto hold = make();
    if (!hold)
        GTEST_SKIP() << "the kernel refuses to hold program starts here";
    EXPECT_TRUE(fanotifyMarks(::getpid()).isEmpty()) << "nothing before it is marked";

    hold->setMarked(true);
    const QString first = fileSystemMark(deviceOf(held->path()));
    EXPECT_EQ(fanotifyMarks(::getpid()), QStringList{first});
    TmpfsMount later(folder() + "/b/c");
    ASSERT_TRUE(later.failure().isEmpty());
    const QString laterChess = later.copyProgram("/bin/sleep", "chess");
    QStringList both{first, fileSystemMark(deviceOf(later.path()))};
    both.sort();
    EXPECT_TRUE(waitUntil([&] { return fanotifyMarks(::getpid()) == both; }))
        << fanotifyMarks(::getpid()).join(", ").toStdString();

    for (const QString &program : {chess, elsewhereChess, laterChess})
        run(program);
    EXPECT_TRUE(waitUntil([&] { return seen.size() >= 2; }));
    EXPECT_EQ(seenPaths(), QStringList({chess, laterChess}));

    hold->setMarked(false);
    EXPECT_TRUE(fanotifyMarks(::getpid()).isEmpty());
    run(chess);
    // Marked again, a start on the later mount comes after whatever the unmarked one gave.
    hold->setMarked(true);
    run(laterChess);
    EXPECT_TRUE(waitUntil([&] { return seen.size() >= 3; }));
    EXPECT_EQ(seenPaths(), QStringList({chess, laterChess, laterChess}));
}

// A record names the thread that exec'd, its process and parent, the real user, the file and its
// path as they were while the start was held, and comes with a handle on the process; another
// user's start gives none.
TEST_F(ExecHoldTest, ARecordIsTheUsersStartAsItWasWhileHeld)
{
    const auto hold = make();
    if (!hold)
        GTEST_SKIP() << "the kernel refuses to hold program starts here";
    hold->setMarked(true);
    const QString nobody = QString::number(zuno::testing::UnprivilegedId);
    run("/usr/bin/setpriv", {"--reuid=" + nobody, "--regid=" + nobody, "--clear-groups", "--", chess, "0"});
    const qint64 threads = run(ZUNO_EXEC_SHAPES, {"thread", chess, "0"});
    struct stat file {};
    ASSERT_EQ(::stat(QFile::encodeName(chess).constData(), &file), 0);
    // Renamed as soon as it runs: its record keeps the path it was started by.
    ChildProcess renamed;
    ChildProcess::Options quiet;
    quiet.stdio = ChildProcess::Stdio::Null;
    ASSERT_TRUE(renamed.start(chess, {"0"}, quiet));
    ASSERT_TRUE(QFile::rename(chess, chess + "-renamed"));
    renamed.waitForExit();

    ASSERT_TRUE(waitUntil([&] { return seen.size() >= 2; }));
    ASSERT_EQ(seen.size(), 2) << "nobody's start gives no record";
    const Seen &thread = seen.at(0);
    EXPECT_EQ(thread.process, threads);
    EXPECT_NE(thread.thread, threads) << "another thread than the main one exec'd";
    EXPECT_EQ(thread.parent, ::getpid());
    EXPECT_EQ(thread.uid, 0u);
    EXPECT_EQ(thread.device, file.st_dev);
    EXPECT_EQ(thread.inode, file.st_ino);
    EXPECT_EQ(thread.path, chess);
    EXPECT_TRUE(thread.handle);
    EXPECT_EQ(seen.at(1).process, renamed.pid());
    EXPECT_EQ(seen.at(1).path, chess);
    EXPECT_FALSE(seen.at(1).deleted);
}

// The answering stands still at a start (the tests' stall) while a child holds a copy of the
// group's descriptor, as a forked child does until its own exec goes: that start and the one
// waiting behind it go on, the owner hears of it once, and nothing is marked any more.
TEST_F(ExecHoldTest, AStalledAnsweringLetsEveryHeldStartGo)
{
    const QString stall = held->copyProgram("/bin/sleep", "stall");
    ExecHold::Options options;
    options.stallName = "stall";
    const auto hold = make(options);
    if (!hold)
        GTEST_SKIP() << "the kernel refuses to hold program starts here";
    hold->setMarked(true);
    const QByteArray programs[] = {QFile::encodeName(stall), QFile::encodeName(chess)};
    pid_t children[2] = {-1, -1};
    for (int i = 0; i < 2; ++i) {
        children[i] = ::fork();
        if (children[i] == 0) {
            ::execl(programs[i].constData(), programs[i].constData(), "0", static_cast<char *>(nullptr));
            ::_exit(127);
        }
        ASSERT_GT(children[i], 0);
    }
    bool reaped[2] = {false, false};
    int statuses[2] = {0, 0};
    const bool ended = waitUntil([&] {
        for (int i = 0; i < 2; ++i)
            reaped[i] = reaped[i] || ::waitpid(children[i], &statuses[i], WNOHANG) == children[i];
        return reaped[0] && reaped[1];
    });
    for (int i = 0; i < 2; ++i) {
        if (!reaped[i]) {
            ::kill(children[i], SIGKILL);
            ::waitpid(children[i], nullptr, 0);
        }
    }
    ASSERT_TRUE(ended) << "the held starts were never let go";
    EXPECT_TRUE(WIFEXITED(statuses[0]) && WEXITSTATUS(statuses[0]) == 0);
    EXPECT_TRUE(WIFEXITED(statuses[1]) && WEXITSTATUS(statuses[1]) == 0);
    EXPECT_TRUE(waitUntil([&] { return !stalls.isEmpty(); }));
    EXPECT_EQ(stalls.size(), 1);
    EXPECT_FALSE(hold->isMarked());
    EXPECT_TRUE(fanotifyMarks(::getpid()).isEmpty());
}

} // namespace
