// The enforcement on the real kernel: children running copies of sleep under restricted
// names, the kernel's process table, the identity-checked kill and the no-follow removal; and
// the built agent checking launches as it holds the program starts of the test's own tmpfs.
// Every entry names its program by its absolute path in this test's temporary folder, so a run
// never touches programs of another run beside it.

#include "agent/EnforceRestrictionsAgentStrategy.h"
#include "agent/tests/AgentHarness.h"
#include "agent/tests/AgentTestKit.h"
#include "agent/tests/RestrictedAgent.h"
#include "agent/tests/RestrictionFakes.h"
#include "platform/ChildProcess.h"
#include "platform/UserDatabase.h"
#include "testing/ProcessState.h"
#include "testing/ProgramChurn.h"
#include "testing/TmpfsMount.h"
#include "testing/Wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSet>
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
#include <unistd.h>
#include <vector>

extern char **environ;

using namespace zuno;
using namespace zuno::agent;
using testkit::AgentWithRestrictedChess;
using zuno::testing::ProgramChurn;

namespace {

using RestrictedLaunches = testkit::RestrictedLaunchTest;

// How long a restricted run lasts unless it is ended: longer than its check takes on a busy
// machine (the agent may read every desktop entry again first), stretched by the time scale.
QString restrictedRunSeconds()
{
    return QString::number(double(zuno::testing::scaled(std::chrono::seconds(3)).count()) / 1000.0);
}

quint64 deviceOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_dev : 0;
}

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

// A restricted application run for a few seconds is killed at its launch however it starts:
// plainly, from a thread other than the main one, from a thread once the main one has ended, and
// when its file is deleted, or another is renamed over it, as soon as it runs.
TEST_F(RestrictedLaunches, EveryShapeOfALaunchIsKilledAtLaunch)
{
    AgentWithRestrictedChess agent;
    ASSERT_TRUE(listens(agent));
    const QString chess = agent.chess;
    const QString other = agent.held.copyProgram("/bin/true", "other");
    const QString seconds = restrictedRunSeconds();
    const struct {
        const char *what;
        QString program;
        QStringList arguments;
        std::function<void()> afterItsExec;
    } shapes[] = {
        {"a plain launch", chess, {seconds}, {}},
        {"a thread's exec", ZUNO_EXEC_SHAPES, {"thread", chess, seconds}, {}},
        {"an exec after the main thread ended", ZUNO_EXEC_SHAPES, {"after-main", chess, seconds}, {}},
        {"deleted right after its exec", chess, {seconds}, [&] { QFile::remove(chess); }},
        {"renamed over right after its exec", chess, {seconds}, [&] { QFile::rename(other, chess); }},
    };
    platform::ChildProcess::Options quiet;
    quiet.stdio = platform::ChildProcess::Stdio::Null;
    for (const auto &shape : shapes) {
        SCOPED_TRACE(shape.what);
        if (!QFileInfo::exists(chess)) {
            ASSERT_FALSE(agent.held.copyProgram("/bin/sleep", "chess").isEmpty());
        }
        platform::ChildProcess run;
        ASSERT_TRUE(run.start(shape.program, shape.arguments, quiet));
        if (shape.afterItsExec)
            shape.afterItsExec();
        EXPECT_TRUE(zuno::testing::waitUntil([&] { return run.hasExited(); }));
        EXPECT_EQ(run.waitForExit(), SIGKILL);
        EXPECT_TRUE(run.endedBySignal());
        EXPECT_TRUE(zuno::testing::waitUntil([&] { return agent.reported().contains(run.pid()); }));
    }
}

// A restricted application that ran for 10 ms or 50 ms is reported every time, with its user,
// whether its check found it still running or not.
TEST_F(RestrictedLaunches, EveryShortRunIsReportedWhileProgramsStartWithoutPause)
{
    AgentWithRestrictedChess agent;
    ASSERT_TRUE(listens(agent));
    const ProgramChurn churn;
    EXPECT_TRUE(churn.started());
    platform::ChildProcess::Options quiet;
    quiet.stdio = platform::ChildProcess::Stdio::Null;
    QMap<qint64, QString> runs; // pid -> how long it ran
    for (const QString &seconds : {QStringLiteral("0.01"), QStringLiteral("0.05")}) {
        for (int run = 0; run < 20; ++run) {
            platform::ChildProcess child;
            ASSERT_TRUE(child.start(agent.chess, {seconds}, quiet));
            runs.insert(child.pid(), seconds + " s");
            child.waitForExit();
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

// A restricted run of 10 ms whose pid another user's process takes as soon as it is free: the run
// is reported as a launch, and the process that has its pid now is left alone.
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
    const auto unreported = [&] {
        QStringList pids;
        const QSet<qint64> reported = agent.reported();
        for (const auto &successor : successors) {
            if (!reported.contains(successor->pid))
                pids << QString::number(successor->pid);
        }
        return pids;
    };
    EXPECT_TRUE(zuno::testing::waitUntil([&] { return unreported().isEmpty(); }, std::chrono::seconds(60)))
        << "runs never reported: " << unreported().join(", ").toStdString();
    // The agent acts on a launch before it reports it.
    for (const auto &successor : successors)
        EXPECT_TRUE(successor->answers()) << "the process at " << successor->pid << " was ended";
}

// An application that became one after the agent started is checked at its launch: one whose
// desktop entry was written since, and one on a tmpfs mounted since below the folder the agent
// holds starts in.
TEST_F(RestrictedLaunches, AnApplicationThatCameAfterTheAgentsStartIsKilledAtLaunch)
{
    AgentWithRestrictedChess agent({{}, {}, {"fs/checkers", "later/go"}});
    ASSERT_TRUE(listens(agent));
    zuno::testing::TmpfsMount later(agent.harness.heldFolder() + "/later");
    ASSERT_TRUE(later.failure().isEmpty()) << later.failure().toStdString();
    const QString laterMark = zuno::testing::fileSystemMark(deviceOf(later.path()));
    EXPECT_TRUE(zuno::testing::waitUntil([&] {
        return zuno::testing::fanotifyMarks(agent.agent->pid()).contains(laterMark);
    })) << "the agent did not mark the tmpfs mounted since";
    const struct {
        const char *what;
        QString program;
    } cases[] = {{"an entry written since", agent.held.path() + "/checkers"},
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

// The answering stands still at the start of a program named so (the tests' stall): the agent
// writes one line and ends with status 1, and the start it held goes on.
TEST_F(RestrictedLaunches, AStalledAnsweringEndsTheAgentAndLetsTheStartGo)
{
    AgentWithRestrictedChess agent({{}, "stall", {}});
    ASSERT_TRUE(listens(agent));
    const QString stall = agent.held.copyProgram("/bin/sleep", "stall");
    platform::ChildProcess::Options quiet;
    quiet.stdio = platform::ChildProcess::Stdio::Null;
    platform::ChildProcess run;
    // The start returns once the exec went on.
    ASSERT_TRUE(run.start(stall, {"0"}, quiet));
    EXPECT_EQ(run.waitForExit(), 0);
    EXPECT_EQ(agent.agent->waitForExit(std::chrono::seconds(30)), 1);
    const QByteArray log = agent.clientLog();
    EXPECT_EQ(log.count("Program starts were let go unchecked: "), 1) << log.constData();
    EXPECT_EQ(log.count(". The agent ends."), 1) << log.constData();
}

// An agent whose user leaves the console holds no program start (it has no mark), and holds them
// again once the user is back.
TEST_F(RestrictedLaunches, AnAgentWhoseUserIsNotAtTheConsoleHoldsNoStart)
{
    AgentWithRestrictedChess agent;
    ASSERT_TRUE(listens(agent));
    const qint64 pid = agent.agent->pid();
    const QStringList marked{zuno::testing::fileSystemMark(deviceOf(agent.held.path()))};
    EXPECT_EQ(zuno::testing::fanotifyMarks(pid), marked);
    platform::ChildProcess::Options quiet;
    quiet.stdio = platform::ChildProcess::Stdio::Null;

    ASSERT_TRUE(agent.harness.login1().setActive(testkit::AgentHarness::SessionId, false));
    EXPECT_TRUE(zuno::testing::waitUntil([&] { return zuno::testing::fanotifyMarks(pid).isEmpty(); }))
        << zuno::testing::fanotifyMarks(pid).join(", ").toStdString();
    platform::ChildProcess unchecked;
    ASSERT_TRUE(unchecked.start(agent.chess, {"0.2"}, quiet));
    EXPECT_EQ(unchecked.waitForExit(), 0) << "not killed";

    ASSERT_TRUE(agent.harness.login1().setActive(testkit::AgentHarness::SessionId, true));
    EXPECT_TRUE(zuno::testing::waitUntil([&] { return zuno::testing::fanotifyMarks(pid) == marked; }));
    platform::ChildProcess checked;
    ASSERT_TRUE(checked.start(agent.chess, {restrictedRunSeconds()}, quiet));
    EXPECT_EQ(checked.waitForExit(), SIGKILL);
    EXPECT_FALSE(agent.reported().contains(unchecked.pid()));
}

// An agent that the kernel refuses to hold program starts (without the rights to, as in a
// container) says so once, at its start, with what it cannot see, and looks at /proc instead.
TEST_F(RestrictedLaunches, RefusedHeldStartsAreSaidOnceAtStartAndProcIsPolled)
{
    AgentWithRestrictedChess agent({{QStringLiteral("/usr/bin/setpriv"),
                                     QStringLiteral("--bounding-set=-sys_admin"), QStringLiteral("--")},
                                    {},
                                    {}});
    ASSERT_TRUE(listens(agent));
    const QByteArray log = agent.clientLog();
    EXPECT_EQ(log.count("Not every launch can be checked here: "), 1) << log.constData();
    EXPECT_EQ(log.count("Not every launch can be checked here: program starts cannot be held for their check "
                        "(the kernel refused: fanotify: "),
              1)
        << log.constData();
    EXPECT_TRUE(zuno::testing::fanotifyMarks(agent.agent->pid()).isEmpty());
    platform::ChildProcess::Options quiet;
    quiet.stdio = platform::ChildProcess::Stdio::Null;
    platform::ChildProcess run;
    ASSERT_TRUE(run.start(agent.chess, {restrictedRunSeconds()}, quiet));
    EXPECT_EQ(run.waitForExit(), SIGKILL) << "the poller's look killed it";
}

} // namespace
