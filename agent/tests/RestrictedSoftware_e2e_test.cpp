// The enforcement on the real kernel: children running copies of sleep under restricted
// names, the kernel's process table, the identity-checked kill and the no-follow removal; and
// the built agent checking launches as it follows the program starts of the test's own tmpfs.
// Every entry names its program by its absolute path in this test's temporary folder, so a run
// never touches programs of another run beside it.

#include "agent/EnforceRestrictionsAgentStrategy.h"
#include "agent/tests/AgentHarness.h"
#include "agent/tests/AgentTestKit.h"
#include "agent/tests/RestrictedAgent.h"
#include "agent/tests/RestrictionFakes.h"
#include "platform/ChildProcess.h"
#include "platform/UserDatabase.h"
#include "testing/CgroupFreezer.h"
#include "testing/ChildLines.h"
#include "testing/FuseMount.h"
#include "testing/ProcessState.h"
#include "testing/ProgramChurn.h"
#include "testing/TmpfsMount.h"
#include "testing/Wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSet>
#include <QTemporaryDir>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <linux/sched.h>
#include <memory>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

using namespace zuno;
using namespace zuno::agent;
using testkit::AgentWithRestrictedChess;
using zuno::testing::ProgramChurn;

namespace {

using RestrictedLaunches = testkit::RestrictedLaunchTest;
using testkit::deviceOf;
using testkit::restrictedRunSeconds;
using testkit::runToEnd;

// A copy of sleep at path, running until it is ended or the test ends.
class RestrictedProgram {
public:
    explicit RestrictedProgram(const QString &file) : path(file)
    {
        QDir().mkpath(QFileInfo(file).path());
        EXPECT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), path));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner);
        platform::ChildProcess::Options options;
        options.stdio = platform::ChildProcess::Stdio::Null;
        EXPECT_TRUE(child.start(path, {QStringLiteral("600")}, options));
    }
    ~RestrictedProgram() { child.kill(); }

    bool endedByKill()
    {
        return zuno::testing::waitUntil([this] { return child.hasExited(); }) &&
               child.waitForExit() == SIGKILL && child.endedBySignal();
    }

    QString path;
    platform::ChildProcess child;
};

// The kernel's table, changed by a test after it was read: what the program's owner could do
// between the scan and the action.
class TamperedTable : public platform::ProcessTable {
public:
    bool snapshot(QList<platform::ProcessEntry> &entries) const override
    {
        const bool read = platform::ProcessTable::system().snapshot(entries);
        if (tamper)
            tamper(entries);
        return read;
    }
    std::function<void(QList<platform::ProcessEntry> &)> tamper;
};

class RestrictedSoftware : public testkit::AgentTest {
protected:
    RestrictedSoftware() { command = std::make_shared<testkit::RecordingCommand>(); }

    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "removing what a process runs needs root, as the agent has";
    }

    QString at(const QString &relative) const { return root.path() + "/" + relative; }

    void writeList(const QList<testkit::Entry> &entries) const
    {
        root.writeFile("var/lib/zuno/.blacklist.xml", testkit::listXml(entries));
    }

    EnforceRestrictionsAgentStrategy makeStrategy()
    {
        RestrictionServices services;
        services.processTable = &table;
        EnforceRestrictionsAgentStrategy strategy(services);
        strategy.setCommand(command);
        return strategy;
    }

    // The report names and paths, a pair per acting match.
    QStringList reports() const
    {
        QStringList lines;
        for (const auto &[name, info] : std::as_const(command->posts)) {
            lines << name.section('.', -1) + " " +
                         info.value(info.contains("AppPath") ? "AppPath" : "NSApplicationPath").toString();
        }
        return lines;
    }

    TamperedTable table;
    std::shared_ptr<testkit::RecordingCommand> command;
};

TEST_F(RestrictedSoftware, OneRescanEndsBothProgramsAndRemovesTheBundleAndTheFile)
{
    RestrictedProgram chess(at("Games/Chess.app/bin/chess"));
    RestrictedProgram solitaire(at("bin/solitaire"));
    const QString neighbours[] = {root.writeFile("Games/Go.app/bin/go", "go"),
                                  root.writeFile("bin/other", "other"),
                                  root.writeFile("Games/Chess.app.txt", "notes")};
    writeList({{"7", at("Games/Chess.app"), true, true, true}, {"8", at("bin/solitaire"), true, true, true}});

    makeStrategy().fewSecondHandler();

    EXPECT_TRUE(chess.endedByKill());
    EXPECT_TRUE(solitaire.endedByKill());
    EXPECT_FALSE(QFileInfo::exists(at("Games/Chess.app")));
    EXPECT_FALSE(QFileInfo::exists(solitaire.path));
    for (const QString &neighbour : neighbours)
        EXPECT_TRUE(QFileInfo::exists(neighbour)) << neighbour.toStdString();
    // In the table's order, each match with its restriction report, then its launch report.
    const QStringList chessFirst = {"blacklistEvent " + chess.path, "appLaunchingEvent " + chess.path,
                                    "blacklistEvent " + solitaire.path,
                                    "appLaunchingEvent " + solitaire.path};
    const QStringList solitaireFirst = chessFirst.mid(2) + chessFirst.mid(0, 2);
    const QStringList seen = reports();
    EXPECT_TRUE(seen == chessFirst || seen == solitaireFirst) << seen.join("; ").toStdString();
}

TEST_F(RestrictedSoftware, AProcessThatIsNoLongerTheOneExaminedIsLeftAlone)
{
    RestrictedProgram solitaire(at("bin/solitaire"));
    writeList({{"8", solitaire.path, true, true}});
    table.tamper = [&](QList<platform::ProcessEntry> &entries) {
        for (platform::ProcessEntry &entry : entries) {
            if (entry.pid == solitaire.child.pid())
                ++entry.identity.startTime;
        }
    };

    makeStrategy().fewSecondHandler();

    EXPECT_FALSE(solitaire.child.hasExited());
    EXPECT_EQ(reports(),
              QStringList({"blacklistEvent " + solitaire.path, "appLaunchingEvent " + solitaire.path}));
}

TEST_F(RestrictedSoftware, ALinkSwappedIntoThePathAfterTheScanMakesTheRemovalRefuse)
{
    RestrictedProgram chess(at("Users/u/Games/Chess.app/bin/chess"));
    const QString outside = root.writeFile("Elsewhere/Chess.app/bin/kept", "kept");
    writeList({{"7", at("Users/u/Games/Chess.app"), true, true, true}});
    // The owner swaps the folder for a link to another one once the table was read.
    table.tamper = [&](QList<platform::ProcessEntry> &) {
        QDir(at("Users/u/Games")).removeRecursively();
        QFile::link(at("Elsewhere"), at("Users/u/Games"));
    };

    makeStrategy().fewSecondHandler();

    EXPECT_TRUE(chess.endedByKill());
    EXPECT_TRUE(QFileInfo::exists(outside));
    EXPECT_TRUE(QFileInfo(at("Users/u/Games")).isSymLink());
    EXPECT_TRUE(zuno::testing::readFile(ZBLogging::logFilePath())
                    .contains("Refused to delete " + at("Users/u/Games/Chess.app").toUtf8()));
    EXPECT_EQ(reports().size(), 2);
}

// A folder that another user (nobody) mounts over with FUSE (bindfs, not open to other users): a
// mount that refuses root, as a user's own FUSE mount does. bindfs runs as nobody with root's
// effective rights, which the kernel's mount needs where /dev/fuse is root's alone.
class UsersFuseMount {
public:
    UsersFuseMount()
    {
        if (!QFileInfo::exists("/usr/bin/bindfs")) {
            failure = "bindfs is not installed";
            return;
        }
        QFile::setPermissions(dir.path(), QFile::permissions(dir.path()) | QFileDevice::ReadOther |
                                              QFileDevice::ExeOther);
        QDir(dir.path()).mkpath("source");
        const QString nobody = QString::number(zuno::testing::UnprivilegedId);
        m_bindfs = std::make_unique<zuno::testing::FuseMount>(
            "/usr/bin/setpriv",
            QStringList{"--ruid=" + nobody, "--rgid=" + nobody, "--clear-groups", "--", "/usr/bin/bindfs",
                        "--no-allow-other", "-f", dir.path() + "/source"},
            path());
        failure = m_bindfs->failure();
    }
    // The mount point, which root cannot enter.
    QString path() const { return dir.path() + "/mount"; }
    // A copy of program as name below the mount, made in the folder mounted over.
    QString copyProgram(const QString &program, const QString &name) const
    {
        const QString source = dir.path() + "/source/" + name;
        QFile::copy(program, source);
        QFile::setPermissions(source,
                              QFile::permissions(source) | QFileDevice::ExeOther | QFileDevice::ReadOther);
        return path() + "/" + name;
    }

    QTemporaryDir dir;
    QString failure;

private:
    std::unique_ptr<zuno::testing::FuseMount> m_bindfs;
};

// A restricted program that runs from another user's FUSE mount, whose file root cannot look at,
// is ended by the rescan all the same (by its path as the kernel gives it, through a handle
// checked against its start time); its removal cannot be made and is said.
TEST_F(RestrictedSoftware, AProgramOnAnotherUsersFuseMountIsEndedByTheRescan)
{
    UsersFuseMount fuse;
    if (!fuse.failure.isEmpty())
        GTEST_SKIP() << fuse.failure.toStdString();
    const QString chess = fuse.copyProgram("/bin/sleep", "chess");
    const QString nobody = QString::number(zuno::testing::UnprivilegedId);
    platform::ChildProcess run;
    platform::ChildProcess::Options quiet;
    quiet.stdio = platform::ChildProcess::Stdio::Null;
    ASSERT_TRUE(run.start("/usr/bin/setpriv",
                          {"--reuid=" + nobody, "--regid=" + nobody, "--clear-groups", "--", chess, "600"},
                          quiet));
    ASSERT_TRUE(zuno::testing::waitUntil(
        [&] { return QFileInfo(QString("/proc/%1/exe").arg(run.pid())).symLinkTarget() == chess; }));
    struct stat st {};
    ASSERT_NE(::stat(QFile::encodeName(chess).constData(), &st), 0) << "root can look at the mount";
    writeList({{"7", chess, true, true, true}});

    makeStrategy().fewSecondHandler();

    EXPECT_TRUE(zuno::testing::waitUntil([&] { return run.hasExited(); }));
    EXPECT_EQ(run.waitForExit(), SIGKILL);
    EXPECT_TRUE(zuno::testing::readFile(ZBLogging::logFilePath())
                    .contains("Refused to delete " + chess.toUtf8() + " for blacklisted '" + chess.toUtf8() +
                              "': the program's file cannot be examined."));
    EXPECT_EQ(reports(), QStringList({"blacklistEvent " + chess, "appLaunchingEvent " + chess}));
}

// A restricted application run for a few seconds is killed at its launch however it starts:
// plainly, beside its parent (CLONE_PARENT: a child of this process's, not of its starter's),
// from a thread other than the main one, from a thread once the main one has ended, and when its
// file is deleted, or another is renamed over it, as soon as it runs.
TEST_F(RestrictedLaunches, EveryShapeOfALaunchIsKilledAtLaunch)
{
    AgentWithRestrictedChess agent;
    ASSERT_TRUE(listens(agent));
    const QString chess = agent.chess;
    const QString other = agent.watched.copyProgram("/bin/true", "other");
    const QString seconds = restrictedRunSeconds();
    const struct {
        const char *what;
        QString program;
        QStringList arguments;
        std::function<void()> afterItsExec;
        bool besideItsParent = false; // the run is a child of ours, its pid on the starter's output
    } shapes[] = {
        {"a plain launch", chess, {seconds}, {}},
        {"beside its parent", ZUNO_EXEC_SHAPES, {"clone-parent", chess, seconds}, {}, true},
        {"a thread's exec", ZUNO_EXEC_SHAPES, {"thread", chess, seconds}, {}},
        {"an exec after the main thread ended", ZUNO_EXEC_SHAPES, {"after-main", chess, seconds}, {}},
        {"deleted right after its exec", chess, {seconds}, [&] { QFile::remove(chess); }},
        {"renamed over right after its exec", chess, {seconds}, [&] { QFile::rename(other, chess); }},
    };
    for (const auto &shape : shapes) {
        SCOPED_TRACE(shape.what);
        if (!QFileInfo::exists(chess)) {
            ASSERT_FALSE(agent.watched.copyProgram("/bin/sleep", "chess").isEmpty());
        }
        zuno::testing::ChildLines starter(shape.program, shape.arguments);
        ASSERT_TRUE(starter.isStarted());
        pid_t run = pid_t(starter.pid());
        if (shape.besideItsParent) {
            run = pid_t(starter.nextLine(std::chrono::seconds(10)).trimmed().toLongLong());
            ASSERT_GT(run, 0);
        }
        if (shape.afterItsExec)
            shape.afterItsExec();
        int status = 0;
        if (shape.besideItsParent) {
            EXPECT_TRUE(zuno::testing::waitUntil([&] { return ::waitpid(run, &status, WNOHANG) == run; }));
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        } else {
            EXPECT_EQ(starter.waitForExit(std::chrono::seconds(30)), SIGKILL);
        }
        EXPECT_TRUE(zuno::testing::waitUntil([&] { return agent.reported().contains(run); }));
    }
}

// Whether the process in folder (of /proc) is on its way out: killed (SIGKILL pending) or exiting
// (PF_EXITING), so that it runs none of its program's code again, however long a busy machine
// takes to finish it.
bool isEnding(const QString &folder)
{
    const QByteArray stat = zuno::testing::readFile(folder + "/stat");
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    constexpr quint64 Exiting = 0x4; // PF_EXITING
    if (fields.size() > 6 && (fields.at(6).toULongLong() & Exiting))
        return true;
    for (const QByteArray &line : zuno::testing::readFile(folder + "/status").split('\n')) {
        if ((line.startsWith("SigPnd:") || line.startsWith("ShdPnd:")) &&
            (line.mid(7).trimmed().toULongLong(nullptr, 16) & (1ull << (SIGKILL - 1))))
            return true;
    }
    return false;
}

// The processes that run the file at path now, leaving out those that are ending.
QList<qint64> processesRunning(const QString &path)
{
    struct stat file {};
    QList<qint64> pids;
    if (::stat(QFile::encodeName(path).constData(), &file) != 0)
        return pids;
    for (const QString &name : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isPid = false;
        const qint64 pid = name.toLongLong(&isPid);
        struct stat exe {};
        if (isPid && ::stat(QFile::encodeName("/proc/" + name + "/exe").constData(), &exe) == 0 &&
            exe.st_dev == file.st_dev && exe.st_ino == file.st_ino && !isEnding("/proc/" + name))
            pids << pid;
    }
    return pids;
}

// The launches of a restricted application that forks at once, as zuno-exec-shapes does in shape
// (its copy under the application's name).
class ForkingLaunches : public RestrictedLaunches {
protected:
    // Twenty runs of it, one after another: a second after its start no process of a run runs the
    // file any more, the child it forked included. The process started is reaped only then, so
    // that the agent reads its start while it is there; or, when reapedFirst, at once while the
    // agent is stopped, so that its start is read after its process is gone (whose it was cannot
    // be told then: the child is found by the file it runs).
    void expectEveryRunToEndWithinASecond(const char *shape, bool reapedFirst = false)
    {
        AgentWithRestrictedChess agent({{}, {"fs/forker"}});
        ASSERT_TRUE(listens(agent));
        const QString forker = agent.watched.copyProgram(ZUNO_EXEC_SHAPES, "forker");
        agent.writeEntry("forker", "Forker", forker);
        const QByteArray program = QFile::encodeName(forker);
        char *const arguments[] = {const_cast<char *>(program.constData()), const_cast<char *>(shape),
                                   const_cast<char *>("60"), nullptr};
        for (int run = 0; run < 20; ++run) {
            SCOPED_TRACE(run);
            pid_t started = 0;
            const pid_t agentPid = pid_t(agent.agent->pid());
            if (reapedFirst) {
                ASSERT_EQ(::kill(agentPid, SIGSTOP), 0);
                // Stopped before the start: its reader reads none of it until it goes on.
                ASSERT_TRUE(zuno::testing::waitUntil([&] { return testkit::stoppedWhole(agentPid); }));
            }
            ASSERT_EQ(::posix_spawn(&started, program.constData(), nullptr, nullptr, arguments, environ), 0);
            if (reapedFirst) {
                // Its child is there before it ends.
                EXPECT_EQ(::waitpid(started, nullptr, 0), started);
                EXPECT_FALSE(processesRunning(forker).isEmpty());
                ASSERT_EQ(::kill(agentPid, SIGCONT), 0);
            }
            // Its child is there before it ends: a look at /proc after its end sees the child.
            const auto itsEnd = [&] {
                siginfo_t ended{};
                return reapedFirst ||
                       (::waitid(P_PID, id_t(started), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                        ended.si_pid == started);
            };
            EXPECT_TRUE(zuno::testing::waitUntil(
                [&] { return itsEnd() && processesRunning(forker).isEmpty(); }, std::chrono::seconds(1)))
                << agent.clientLog().constData();
            // What a failed run left would stand in the next one's way.
            for (const qint64 left : processesRunning(forker)) {
                ADD_FAILURE() << "process " << left << " still runs it";
                ::kill(pid_t(left), SIGKILL);
            }
            if (!reapedFirst) {
                EXPECT_EQ(::waitpid(started, nullptr, 0), started);
            }
        }
    }
};

TEST_F(ForkingLaunches, AnApplicationThatForksAndEndsAtOnceLeavesNoProcessRunning)
{
    expectEveryRunToEndWithinASecond("fork-exit");
}

TEST_F(ForkingLaunches, AnApplicationThatCallsDaemonLeavesNoProcessRunning)
{
    expectEveryRunToEndWithinASecond("daemon");
}

TEST_F(ForkingLaunches, AnApplicationReapedBeforeItsStartIsReadLeavesNoProcessRunning)
{
    expectEveryRunToEndWithinASecond("fork-exit", true);
    expectEveryRunToEndWithinASecond("daemon", true);
}

// A restricted application whose process has started an innocent program by the time its start is
// read (the agent stopped meanwhile) is reported, never said to be killed, and the innocent
// program is left alone.
TEST_F(RestrictedLaunches, ARunThatExecsAnInnocentProgramAtOnceIsNeitherKilledNorSaidKilled)
{
    AgentWithRestrictedChess agent({{}, {"fs/runner"}});
    ASSERT_TRUE(listens(agent));
    const QString runner = agent.watched.copyProgram(ZUNO_EXEC_SHAPES, "runner");
    agent.writeEntry("runner", "Runner", runner);
    const QString innocent = agent.watched.copyProgram("/bin/sleep", "innocent");
    const pid_t agentPid = pid_t(agent.agent->pid());
    ASSERT_EQ(::kill(agentPid, SIGSTOP), 0);
    const std::shared_ptr<void> goOn(nullptr, [&](void *) { ::kill(agentPid, SIGCONT); });
    ASSERT_TRUE(zuno::testing::waitUntil([&] { return zuno::testing::processState(agentPid) == 'T'; }));
    platform::ChildProcess run;
    platform::ChildProcess::Options quiet;
    quiet.stdio = platform::ChildProcess::Stdio::Null;
    ASSERT_TRUE(run.start(runner, {"exec", innocent, "60"}, quiet));
    ASSERT_TRUE(zuno::testing::waitUntil(
        [&] { return QFileInfo(QString("/proc/%1/exe").arg(run.pid())).symLinkTarget() == innocent; }));
    ASSERT_EQ(::kill(agentPid, SIGCONT), 0);

    EXPECT_TRUE(zuno::testing::waitUntil([&] { return agent.reported(runner).contains(run.pid()); }));
    const QByteArray log = agent.clientLog();
    EXPECT_FALSE(log.contains("Killed process (" + QFile::encodeName(runner) + ")")) << log.constData();
    EXPECT_TRUE(log.contains("Did not kill process (" + QFile::encodeName(runner) + ") for blacklisted '" +
                             QFile::encodeName(runner) + "': it runs another program now."))
        << log.constData();
    EXPECT_FALSE(run.hasExited());
    run.kill();
}

// Restricted applications that ran for 10 ms or 50 ms, read by the agent while their process was
// still there (ended, not yet reaped: nothing else can have its pid), are reported every time,
// with their user, while programs start without pause beside them.
TEST_F(RestrictedLaunches, EveryShortRunReadWhileItsProcessWasThereIsReported)
{
    AgentWithRestrictedChess agent;
    ASSERT_TRUE(listens(agent));
    const ProgramChurn churn;
    EXPECT_TRUE(churn.started());
    QMap<qint64, QString> runs; // pid -> how long it ran
    const QByteArray chess = QFile::encodeName(agent.chess);
    for (const char *seconds : {"0.01", "0.05"}) {
        for (int run = 0; run < 20; ++run) {
            char *const arguments[] = {const_cast<char *>(chess.constData()), const_cast<char *>(seconds),
                                       nullptr};
            pid_t pid = 0;
            ASSERT_EQ(::posix_spawn(&pid, chess.constData(), nullptr, nullptr, arguments, environ), 0);
            runs.insert(pid, QString(seconds) + " s");
        }
    }
    // The runs that no restriction report names, as "pid (how long it ran)".
    const auto unreported = [&] {
        QStringList named;
        const QSet<qint64> reported = agent.reported();
        for (auto it = runs.cbegin(); it != runs.cend(); ++it) {
            if (!reported.contains(it.key()))
                named << QString("%1 (%2)").arg(it.key()).arg(it.value());
        }
        return named;
    };
    EXPECT_TRUE(zuno::testing::waitUntil([&] { return unreported().isEmpty(); }, std::chrono::seconds(60)))
        << unreported().size() << " of " << runs.size()
        << " runs never reported: " << unreported().join(", ").toStdString();
    for (auto it = runs.cbegin(); it != runs.cend(); ++it)
        ::waitpid(pid_t(it.key()), nullptr, 0);
    for (const auto &post : agent.harness.daemon().posts(testkit::EventPrefix + "blacklistEvent"))
        EXPECT_EQ(post.userInfo.value("Owner").toString(), platform::currentUserName());
}

// /bin/cat started as nobody with a given pid (clone3's set_tid, which takes root), its standard
// input and output on a socket: another user's process that took the pid of one that just ended.
class ProcessAtPid {
public:
    explicit ProcessAtPid(pid_t wanted)
    {
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
            return;
        clone_args args{};
        args.exit_signal = SIGCHLD;
        args.set_tid = reinterpret_cast<quint64>(&wanted);
        args.set_tid_size = 1;
        pid = pid_t(::syscall(SYS_clone3, &args, sizeof(args)));
        const int error = errno;
        if (pid == 0) {
            ::dup2(ends[1], STDIN_FILENO);
            ::dup2(ends[1], STDOUT_FILENO);
            if (::setgid(zuno::testing::UnprivilegedId) == 0 && ::setuid(zuno::testing::UnprivilegedId) == 0)
                ::execl("/bin/cat", "cat", static_cast<char *>(nullptr));
            ::_exit(127);
        }
        ::close(ends[1]);
        m_socket = ends[0];
        errno = error;
    }
    ~ProcessAtPid()
    {
        if (m_socket >= 0)
            ::close(m_socket);
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    ProcessAtPid(const ProcessAtPid &) = delete;
    ProcessAtPid &operator=(const ProcessAtPid &) = delete;

    // Whether it still answers: it echoes what it is sent.
    bool answers()
    {
        if (::send(m_socket, "x\n", 2, MSG_NOSIGNAL) != 2)
            return false;
        pollfd ready{m_socket, POLLIN, 0};
        char echo[2] = {};
        return ::poll(&ready, 1, zuno::testing::scaledMsecs(std::chrono::seconds(10))) == 1 &&
               ::recv(m_socket, echo, sizeof(echo), 0) == 2 && echo[0] == 'x';
    }

    pid_t pid = -1;

private:
    int m_socket = -1;
};

// A restricted run of 10 ms whose pid another user's process takes as soon as it is free: the
// process that has its pid now is left alone, whether the agent read the run in time to report it
// or not. Starts are read in their order: once a restricted run started after them all is
// killed, every one of them was read.
TEST_F(RestrictedLaunches, AProcessThatTookAnEndedRunsPidIsLeftAlone)
{
    AgentWithRestrictedChess agent;
    ASSERT_TRUE(listens(agent));
    const ProgramChurn churn;
    EXPECT_TRUE(churn.started());
    std::vector<std::unique_ptr<ProcessAtPid>> successors;
    const QByteArray chess = QFile::encodeName(agent.chess);
    char *const arguments[] = {const_cast<char *>(chess.constData()), const_cast<char *>("0.01"), nullptr};
    while (successors.size() < 5) {
        pid_t run = 0;
        ASSERT_EQ(::posix_spawn(&run, chess.constData(), nullptr, nullptr, arguments, environ), 0);
        ASSERT_EQ(::waitpid(run, nullptr, 0), run);
        auto successor = std::make_unique<ProcessAtPid>(run);
        // Another process may have been quicker to take the pid: the run is tried again.
        if (successor->pid < 0 && errno == EEXIST)
            continue;
        ASSERT_EQ(successor->pid, run) << std::strerror(errno);
        successors.push_back(std::move(successor));
    }
    EXPECT_EQ(runToEnd(agent.chess, {restrictedRunSeconds()}), SIGKILL) << "the last run";
    for (const auto &successor : successors)
        EXPECT_TRUE(successor->answers()) << "the process at " << successor->pid << " was ended";
}

// An application that became one after the agent started is checked at its launch: one whose
// desktop entry was written since, and one on a tmpfs mounted since below the folder whose starts
// the agent follows.
TEST_F(RestrictedLaunches, AnApplicationThatCameAfterTheAgentsStartIsKilledAtLaunch)
{
    AgentWithRestrictedChess agent({{}, {"fs/checkers", "later/go"}});
    ASSERT_TRUE(listens(agent));
    zuno::testing::TmpfsMount later(agent.harness.watchedFolder() + "/later");
    ASSERT_TRUE(later.failure().isEmpty()) << later.failure().toStdString();
    const QString laterMark = zuno::testing::fileSystemMark(deviceOf(later.path()));
    EXPECT_TRUE(zuno::testing::waitUntil([&] {
        return zuno::testing::fanotifyMarks(agent.agent->pid()).contains(laterMark);
    })) << "the agent did not mark the tmpfs mounted since";
    const struct {
        const char *what;
        QString program;
    } cases[] = {{"an entry written since", agent.watched.path() + "/checkers"},
                 {"a tmpfs mounted since", later.path() + "/go"}};
    platform::ChildProcess::Options quiet;
    quiet.stdio = platform::ChildProcess::Stdio::Null;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(QFile::copy("/bin/sleep", c.program));
        QFile::setPermissions(c.program, QFile::permissions(c.program) | QFileDevice::ExeOwner);
        agent.writeEntry(QFileInfo(c.program).fileName().toUtf8(), "Game", c.program);
        platform::ChildProcess run;
        ASSERT_TRUE(run.start(c.program, {restrictedRunSeconds()}, quiet));
        EXPECT_TRUE(zuno::testing::waitUntil([&] { return run.hasExited(); }));
        EXPECT_EQ(run.waitForExit(), SIGKILL);
        EXPECT_TRUE(zuno::testing::waitUntil([&] { return agent.reported(c.program).contains(run.pid()); }));
    }
}

// Nothing waits on the agent: stopped (SIGSTOP, as a terminal's ^Z stops it) or frozen in a
// cgroup, a program started meanwhile runs to its end at once, and a restricted one started
// meanwhile is killed once the agent goes on.
TEST_F(RestrictedLaunches, AStoppedOrFrozenAgentKeepsNoStartWaiting)
{
    AgentWithRestrictedChess agent;
    ASSERT_TRUE(listens(agent));
    const QString other = agent.watched.copyProgram("/bin/true", "other");
    const qint64 pid = agent.agent->pid();
    zuno::testing::CgroupFreezer freezer;
    platform::ChildProcess::Options quiet;
    quiet.stdio = platform::ChildProcess::Stdio::Null;
    for (const testkit::AgentHold &way : testkit::agentHolds(pid, freezer)) {
        SCOPED_TRACE(way.what);
        ASSERT_TRUE(way.hold());
        EXPECT_TRUE(zuno::testing::waitUntil([&] {
            const char state = zuno::testing::processState(pid);
            return state == 'T' || state == 'D' || state == 'S';
        }));
        EXPECT_EQ(runToEnd(other, {}), 0);
        platform::ChildProcess chess;
        ASSERT_TRUE(chess.start(agent.chess, {restrictedRunSeconds()}, quiet));
        EXPECT_EQ(runToEnd(other, {}), 0);
        ASSERT_TRUE(way.release());
        EXPECT_EQ(chess.waitForExit(), SIGKILL) << "checked once the agent went on";
        EXPECT_TRUE(zuno::testing::waitUntil([&] { return agent.reported().contains(chess.pid()); }));
    }
}

// A storm of the user's own starts keeps no start waiting, and the launch check goes on beside
// it, also in an agent started with 96 descriptors (where the hard limit keeps it from raising
// them): a restricted application started in the midst of it is killed.
TEST_F(RestrictedLaunches, AStormOfTheUsersStartsKeepsNoStartWaiting)
{
    AgentWithRestrictedChess agent({{"/usr/bin/prlimit", "--nofile=96", "--"}, {}});
    ASSERT_TRUE(listens(agent));
    const QByteArray other = QFile::encodeName(agent.watched.copyProgram("/bin/true", "other"));
    std::atomic<bool> storming{true};
    std::atomic<int> started{0};
    std::vector<std::thread> storm;
    for (int thread = 0; thread < 4; ++thread) {
        storm.emplace_back([&] {
            char *const arguments[] = {const_cast<char *>(other.constData()), nullptr};
            while (storming) {
                pid_t run = 0;
                if (::posix_spawn(&run, other.constData(), nullptr, nullptr, arguments, environ) == 0 &&
                    ::waitpid(run, nullptr, 0) == run)
                    ++started;
            }
        });
    }
    const std::shared_ptr<void> calm(nullptr, [&](void *) {
        storming = false;
        for (std::thread &thread : storm)
            thread.join();
    });
    EXPECT_TRUE(zuno::testing::waitUntil([&] { return started > 500; }));
    EXPECT_EQ(runToEnd(agent.chess, {restrictedRunSeconds()}), SIGKILL);
    EXPECT_EQ(runToEnd("/bin/true", {}), 0);
}

// An agent whose user leaves the console follows no program start (it has no mark), and follows
// them again once the user is back; what started meanwhile and still runs is checked at once then.
TEST_F(RestrictedLaunches, AnAgentWhoseUserIsNotAtTheConsoleFollowsNoStart)
{
    AgentWithRestrictedChess agent;
    ASSERT_TRUE(listens(agent));
    const qint64 pid = agent.agent->pid();
    const QStringList marked{zuno::testing::fileSystemMark(deviceOf(agent.watched.path()))};
    EXPECT_EQ(zuno::testing::fanotifyMarks(pid), marked);
    platform::ChildProcess::Options quiet;
    quiet.stdio = platform::ChildProcess::Stdio::Null;

    ASSERT_TRUE(agent.harness.login1().setActive(testkit::AgentHarness::SessionId, false));
    EXPECT_TRUE(zuno::testing::waitUntil([&] { return zuno::testing::fanotifyMarks(pid).isEmpty(); }))
        << zuno::testing::fanotifyMarks(pid).join(", ").toStdString();
    EXPECT_EQ(runToEnd(agent.chess, {"0.2"}), 0) << "not killed";
    platform::ChildProcess meanwhile;
    ASSERT_TRUE(meanwhile.start(agent.chess, {restrictedRunSeconds()}, quiet));

    ASSERT_TRUE(agent.harness.login1().setActive(testkit::AgentHarness::SessionId, true));
    EXPECT_EQ(meanwhile.waitForExit(), SIGKILL) << "checked when the user came back";
    EXPECT_TRUE(zuno::testing::waitUntil([&] { return zuno::testing::fanotifyMarks(pid) == marked; }));
    EXPECT_EQ(runToEnd(agent.chess, {restrictedRunSeconds()}), SIGKILL);
}

// An agent that the kernel refuses exec events (without the rights to, as in a container) says
// so once, at its start, with what it cannot see, and looks at /proc instead.
TEST_F(RestrictedLaunches, RefusedExecEventsAreSaidOnceAtStartAndProcIsPolled)
{
    AgentWithRestrictedChess agent({{QStringLiteral("/usr/bin/setpriv"),
                                     QStringLiteral("--bounding-set=-sys_admin"), QStringLiteral("--")},
                                    {}});
    ASSERT_TRUE(listens(agent));
    const QByteArray log = agent.clientLog();
    EXPECT_EQ(log.count("Not every launch can be checked here: "), 1) << log.constData();
    EXPECT_EQ(log.count("Not every launch can be checked here: program starts cannot be followed from the "
                        "kernel's exec events (the kernel refused: fanotify: "),
              1)
        << log.constData();
    EXPECT_FALSE(log.contains("Launches are followed through")) << log.constData();
    EXPECT_TRUE(zuno::testing::fanotifyMarks(agent.agent->pid()).isEmpty());
    EXPECT_EQ(runToEnd(agent.chess, {restrictedRunSeconds()}), SIGKILL) << "the poller's look killed it";
}

// A root agent that follows the kernel's exec events says so once, at its start.
TEST_F(RestrictedLaunches, TheStartSaysThatTheKernelsExecEventsAreFollowed)
{
    AgentWithRestrictedChess agent;
    ASSERT_TRUE(listens(agent));
    const QByteArray log = agent.clientLog();
    EXPECT_EQ(
        log.count("Launches are followed through the kernel's exec events, with root's rights (zunoAgent "
                  "runs as root)."),
        1)
        << log.constData();
    EXPECT_FALSE(log.contains("Not every launch can be checked here")) << log.constData();
}

} // namespace
