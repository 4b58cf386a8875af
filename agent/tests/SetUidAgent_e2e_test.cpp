// The built zunoAgent made set-uid root, as an administrator makes it, run by nobody: as a job of
// an interactive shell on a pseudo-terminal, beside a stale pid file, and where root may not raise
// its hard limits. A set-uid agent takes nothing from its environment, so it reads and writes the
// system's own folders and buses: it runs in a mount namespace of the test's, where /var, the
// system bus's socket, /etc/zuno and /usr/local/share are the test's (the harness's buses, the
// restricted list and a desktop entry for the restricted chess), and the machine's stay untouched.

#include "agent/AgentPidFile.h"
#include "agent/tests/AgentHarness.h"
#include "agent/tests/RestrictedAgent.h"
#include "agent/tests/RestrictionFakes.h"
#include "platform/CurrentProcess.h"
#include "platform/ProcessSignal.h"
#include "testing/ChildLines.h"
#include "testing/FolderForOtherUsers.h"
#include "testing/ProcessState.h"
#include "testing/TmpfsMount.h"
#include "testing/Unprivileged.h"
#include "testing/Wait.h"

#include <QByteArrayList>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <sys/statvfs.h>
#include <unistd.h>

using namespace zuno;
using namespace zuno::agent;
using namespace zuno::agent::testkit;
using zuno::testing::waitUntil;

namespace {

// Makes the test's own /var (with the restricted list), system bus socket, /etc/zuno (where the
// machine has one) and /usr/local/share (with chess's desktop entry) in the mount namespace it
// runs in, says "ready" and holds the namespace until its input ends.
const char *const NamespaceScript = R"(set -e
mount -t tmpfs -o mode=0755 zuno-var /var
mkdir -p /var/log /var/tmp /var/lib/zuno/bin
chmod 1777 /var/tmp
ln -s /run /var/run
ln -s /run/lock /var/lock
cp "$2" /var/lib/zuno/.blacklist.xml
if [ -d /run/dbus ]; then mount -t tmpfs -o mode=0755 zuno-dbus /run/dbus
else mount -t tmpfs -o mode=0755 zuno-run /run && mkdir /run/dbus; fi
touch /run/dbus/system_bus_socket
mount --bind "$1" /run/dbus/system_bus_socket
if [ -d /etc/zuno ]; then mount -t tmpfs -o mode=0755 zuno-etc /etc/zuno; fi
mount -t tmpfs -o mode=0755 zuno-share /usr/local/share
mkdir /usr/local/share/applications
cp "$3" /usr/local/share/applications/chess.desktop
echo ready
exec cat
)";

// The master side of a pseudo-terminal whose other side a shell runs on.
class Terminal {
public:
    Terminal()
    {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        if (m_master >= 0 && ::grantpt(m_master) == 0 && ::unlockpt(m_master) == 0)
            m_side = QString::fromLocal8Bit(::ptsname(m_master));
    }
    ~Terminal() { close(); }

    QString side() const { return m_side; }
    void send(const QByteArray &bytes) const
    {
        [[maybe_unused]] const ssize_t written = ::write(m_master, bytes.constData(), size_t(bytes.size()));
    }
    // Waits until the output holds text, and takes the output up to it; false when it does not come.
    bool waitFor(const QByteArray &text, std::chrono::milliseconds timeout = std::chrono::seconds(30))
    {
        const bool came = waitUntil(
            [&] {
                read();
                return m_output.contains(text);
            },
            timeout);
        if (came)
            m_output.remove(0, m_output.indexOf(text) + text.size());
        return came;
    }
    // Has the shell run a line that prints text made at its run (so that the typed line's echo,
    // which shows the expression, is not taken for it): the shell reads again.
    bool shellAnswers(const QByteArray &word)
    {
        send("echo \"$((6*7))-" + word + "\"\r");
        return waitFor("42-" + word);
    }
    QByteArray output() const { return m_output; }
    // The terminal's foreground process group; 0 when it cannot be told.
    qint64 foregroundGroup() const
    {
        const pid_t group = m_master >= 0 ? ::tcgetpgrp(m_master) : -1;
        return group > 0 ? group : 0;
    }
    void close()
    {
        if (m_master >= 0)
            ::close(std::exchange(m_master, -1));
    }

private:
    void read()
    {
        char chunk[4096];
        for (ssize_t count = 0; m_master >= 0 && (count = ::read(m_master, chunk, sizeof(chunk))) > 0;)
            m_output.append(chunk, count);
    }

    int m_master = -1;
    QString m_side;
    QByteArray m_output;
};

class SetUidAgent : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZUNO_SKIP_UNLESS_ROOT("an agent set-uid root for nobody, in a mount namespace of the test's");
        if (const QString why = whyStartsCannotBeFollowed(); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        ASSERT_TRUE(harness.isReady()) << "dbus-daemon or python3-dbusmock missing";
        ASSERT_TRUE(programs.failure().isEmpty()) << programs.failure().toStdString();
        struct statvfs mount {};
        ASSERT_EQ(::statvfs(QFile::encodeName(programs.path()).constData(), &mount), 0);
        if (mount.f_flag & ST_NOSUID)
            GTEST_SKIP() << programs.path().toStdString() << " lies on a nosuid mount";
        // A copy of its own: the set-uid bit must not reach the build's program.
        agent = programs.path() + QStringLiteral("/zunoAgent");
        ASSERT_TRUE(QFile::copy(QStringLiteral(ZUNO_AGENT), agent));
        ASSERT_EQ(::chmod(QFile::encodeName(agent).constData(), 04755), 0);
        ASSERT_TRUE(watched.failure().isEmpty()) << watched.failure().toStdString();
        chess = watched.copyProgram(QStringLiteral("/bin/sleep"), QStringLiteral("chess"));
        ASSERT_FALSE(chess.isEmpty());

        // nobody owns the console; its agent reaches the harness's system bus through the
        // namespace's socket.
        harness.openToEveryone();
        ASSERT_FALSE(harness.login1()
                         .addSession("e2enobody", "seat0", zuno::testing::UnprivilegedId, "nobody", true)
                         .isEmpty());
        harness.environment().set("XDG_SESSION_ID", "e2enobody");
        const QString list = harness.root().writeFile("restricted.xml", listXml({{"7", chess, true, true}}));
        const QString entry = harness.root().writeFile(
            "chess.desktop",
            "[Desktop Entry]\nType=Application\nName=Chess\nExec=" + QFile::encodeName(chess) + "\n");
        const QString socket =
            harness.systemBusAddress().section(QLatin1String("path="), 1).section(QLatin1Char(','), 0, 0);
        holder.setProgram(QStringLiteral("/usr/bin/unshare"));
        holder.setArguments({"--mount", "--propagation", "private", "--", "/bin/sh", "-c", NamespaceScript,
                             "sh", socket, list, entry});
        holder.start();
        ASSERT_TRUE(waitUntil([&] { return holder.waitForReadyRead(10) || holder.canReadLine(); },
                              std::chrono::seconds(30)));
        ASSERT_EQ(holder.readLine().trimmed(), "ready") << holder.readAllStandardError().constData();
    }

    void TearDown() override
    {
        // The agents started here that still run, each the very process that reported its start.
        for (auto it = startedAgents.cbegin(); it != startedAgents.cend(); ++it)
            platform::ProcessSignal::system().killIfSame(it.key(), it.value());
        holder.closeWriteChannel();
        if (!holder.waitForFinished(zuno::testing::scaledMsecs(std::chrono::seconds(10))))
            holder.kill();
        holder.waitForFinished();
    }

    // A command run in the namespace as nobody (with a supplementary group of the starter's), with
    // setpriv's further options.
    QStringList inNamespace(const QStringList &command, const QStringList &privileges = {}) const
    {
        QStringList line{"/usr/bin/nsenter", "-t", QString::number(holder.processId()), "-m", "--"};
        line << "/usr/bin/setpriv"
             << "--reuid=65534"
             << "--regid=65534"
             << "--groups=100" << privileges << "--";
        return line + command;
    }
    // A file of the namespace's, as the test reaches it.
    QString namespacePath(const QString &path) const
    {
        return QStringLiteral("/proc/%1/root").arg(holder.processId()) + path;
    }

    // The pid of the next agent of user that reports its start.
    qint64 waitForAgentStart(const QString &user)
    {
        qint64 pid = 0;
        harness.waitForReport("agentStart", [&](const QVariantMap &info) {
            const qint64 reported = info.value("pid").toLongLong();
            if (info.value("Username").toString() != user || startedAgents.contains(reported))
                return false;
            pid = reported;
            return true;
        });
        // One that has ended already keeps an empty identity, which no process has.
        platform::ProcessIdentity identity;
        if (pid > 0) {
            platform::ProcessSignal::system().identityOf(pid, identity);
            startedAgents.insert(pid, identity);
        }
        return pid;
    }

    // The agent runs, not stopped, and kills nobody's restricted chess at its launch.
    ::testing::AssertionResult killsAtLaunch(qint64 pid)
    {
        const char state = zuno::testing::processState(pid);
        if (state == 0 || state == 'T' || state == 'Z')
            return ::testing::AssertionFailure() << "the agent " << pid << " is in state '" << state << "'";
        zuno::testing::ChildLines run(
            QStringLiteral("/usr/bin/setpriv"),
            {"--reuid=65534", "--regid=65534", "--clear-groups", "--", chess, QStringLiteral("30")});
        if (!run.isStarted())
            return ::testing::AssertionFailure() << "chess did not start";
        const std::optional<int> status = run.waitForExit(std::chrono::seconds(20));
        if (status != SIGKILL)
            return ::testing::AssertionFailure() << "chess was not killed at its launch";
        if (!harness.waitForReport("blacklistEvent", [&](const QVariantMap &info) {
                return info.value("ProcessID").toLongLong() == run.pid() &&
                       info.value("AppPath").toString() == chess;
            }))
            return ::testing::AssertionFailure() << "the kill of chess was not reported";
        return ::testing::AssertionSuccess();
    }

    AgentHarness harness;
    // Mounted before the namespace is made, so that it is in both: chess runs here from the
    // test's, the agent follows its file system.
    zuno::testing::TmpfsMount watched{harness.watchedFolder() + QStringLiteral("/fs")};
    zuno::testing::FolderForOtherUsers programs;
    QString agent;
    QString chess;
    QProcess holder;
    QMap<qint64, platform::ProcessIdentity> startedAgents;
};

// The agent leaves its terminal's job control: ^Z, ^C, ^\ and the terminal's close reach the
// process the shell waits for, never the agent, which goes on killing a restricted launch; what
// the shell waits for ends as the agent ends (its status, or the signal that killed it).
TEST_F(SetUidAgent, AsAShellsJobItIsOutOfReachOfTheTerminal)
{
    Terminal terminal;
    ASSERT_FALSE(terminal.side().isEmpty());
    // The terminal is opened by the child, which leads no session and so does not take it as its
    // own: setsid(1) makes it the new session's terminal.
    QProcess shell;
    shell.setProgram(QStringLiteral("/bin/sh"));
    shell.setArguments(QStringList{"-c", "exec <\"$0\" >\"$0\" 2>&1 && exec \"$@\"", terminal.side()} +
                       inNamespace({"/usr/bin/setsid", "-c", "--", "/bin/bash", "--norc", "--noprofile", "+o",
                                    "history", "-i"}));
    shell.start();
    const std::shared_ptr<void> endShell(nullptr, [&](void *) {
        shell.kill();
        shell.waitForFinished();
    });
    ASSERT_TRUE(terminal.shellAnswers("shell")) << terminal.output().constData();
    const auto startAsJob = [&] {
        terminal.send(QFile::encodeName(agent) + "\r");
        return waitForAgentStart("nobody");
    };
    // A key reaches the job only once the shell has handed it the terminal and it runs.
    const auto sendToTheJob = [&](const QByteArray &key) {
        const bool ready = waitUntil([&] {
            const qint64 group = terminal.foregroundGroup();
            const char state = zuno::testing::processState(group);
            return group > 0 && group != shell.processId() && state != 0 && state != 'T';
        });
        terminal.send(key);
        return ready;
    };

    const qint64 first = startAsJob();
    ASSERT_GT(first, 0);
    EXPECT_TRUE(killsAtLaunch(first));
    ASSERT_TRUE(sendToTheJob("\x1a"));
    EXPECT_TRUE(terminal.waitFor("Stopped")) << "^Z stops the job";
    EXPECT_TRUE(killsAtLaunch(first)) << "after ^Z";
    terminal.send("fg\r");
    ASSERT_TRUE(sendToTheJob("\x03"));
    EXPECT_TRUE(terminal.shellAnswers("interrupted")) << "^C ends the job";
    EXPECT_TRUE(killsAtLaunch(first)) << "after ^C";

    // A new start ends the earlier agent its pid file names.
    const qint64 second = startAsJob();
    ASSERT_GT(second, 0);
    EXPECT_TRUE(waitUntil([&] { return zuno::testing::processState(first) == 0; })) << "the earlier agent";
    ASSERT_TRUE(sendToTheJob("\x1c"));
    EXPECT_TRUE(terminal.shellAnswers("quit")) << "^\\ ends the job";
    EXPECT_TRUE(killsAtLaunch(second)) << "after ^\\";

    const struct {
        int signal;
        QByteArray status;
    } ends[] = {{SIGTERM, "status=0"}, {SIGKILL, "status=137"}};
    for (const auto &end : ends) {
        SCOPED_TRACE(end.status.constData());
        const qint64 pid = startAsJob();
        ASSERT_GT(pid, 0);
        ::kill(pid_t(pid), end.signal);
        terminal.send("echo \"st\"\"atus=$?\"\r");
        EXPECT_TRUE(terminal.waitFor(end.status)) << terminal.output().constData();
    }

    // The terminal closes: its session hangs up, the shell and its job end.
    const qint64 last = startAsJob();
    ASSERT_GT(last, 0);
    terminal.close();
    EXPECT_TRUE(shell.waitForFinished(zuno::testing::scaledMsecs(std::chrono::seconds(15))));
    EXPECT_TRUE(killsAtLaunch(last)) << "after the terminal closed";
}

// The pid file of nobody's agent outlived it, and root's own agent (the same program, with root's
// rights, as every user's set-uid agent has them) took its pid: a new agent of nobody's ends
// nothing of root's. So for a file of the form that names a pid alone.
TEST_F(SetUidAgent, AStalePidFileEndsNoAgentThatTookItsPid)
{
    // root's agent, outside the namespace: a plain root start, which takes the test's folders.
    zuno::testing::ChildLines roots(agent, {});
    ASSERT_TRUE(roots.isStarted());
    const qint64 rootsAgent = waitForAgentStart(QStringLiteral("root"));
    ASSERT_EQ(rootsAgent, roots.pid());
    platform::ProcessIdentity identity;
    ASSERT_TRUE(platform::ProcessSignal::system().identityOf(rootsAgent, identity));
    const QString pidFile = namespacePath(QStringLiteral("/var/lib/zuno/bin/nobody.pid"));
    const QByteArray stale[] = {
        QByteArray::number(rootsAgent) + ' ' + QByteArray::number(identity.startTime - 1) + " 65534 " +
            platform::bootIdentifier() + '\n',
        QByteArray::number(rootsAgent),
    };
    std::vector<std::unique_ptr<zuno::testing::ChildLines>> nobodys;
    for (const QByteArray &text : stale) {
        SCOPED_TRACE(text.constData());
        QFile::remove(pidFile);
        QFile file(pidFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        const QStringList command = inNamespace({agent});
        nobodys.push_back(std::make_unique<zuno::testing::ChildLines>(command.first(), command.mid(1)));
        const qint64 pid = waitForAgentStart(QStringLiteral("nobody"));
        ASSERT_GT(pid, 0);
        EXPECT_EQ(AgentPidFile(pidFile).readPid(), pid) << "nobody's agent names itself";
        EXPECT_NE(zuno::testing::processState(rootsAgent), 0) << "root's agent lives";
        EXPECT_TRUE(killsAtLaunch(pid));
    }
    EXPECT_NE(zuno::testing::processState(rootsAgent), 0) << "root's agent lives";
    roots.terminate();
    EXPECT_EQ(roots.waitForExit(std::chrono::seconds(15)), 0);
}

// Where root may not raise a hard limit, the agent's start says once, in one line, what it could
// not reset; a run that only prints says nothing.
TEST_F(SetUidAgent, WhatCouldNotBeResetIsSaidOnceByTheAgentAlone)
{
    const QStringList limited{"--bounding-set=-sys_resource"};
    const QStringList lowLimit{"/usr/bin/prlimit", "--nofile=96:96"};
    const QString log = namespacePath(QStringLiteral("/var/log/zuno.log"));
    for (const char *verb : {"version", "canRunOnThisOSXVersion"}) {
        SCOPED_TRACE(verb);
        const QStringList command = inNamespace(lowLimit + QStringList{agent, verb}, limited);
        zuno::testing::ChildLines run(command.first(), command.mid(1));
        ASSERT_TRUE(run.isStarted());
        EXPECT_EQ(run.waitForExit(std::chrono::seconds(30)), 0) << run.standardError().constData();
    }
    EXPECT_FALSE(zuno::testing::readFile(log).contains("Warning: the set-uid start could not reset"));

    const QStringList command = inNamespace(lowLimit + QStringList{agent}, limited);
    zuno::testing::ChildLines run(command.first(), command.mid(1));
    ASSERT_TRUE(run.isStarted());
    const qint64 pid = waitForAgentStart(QStringLiteral("nobody"));
    ASSERT_GT(pid, 0);
    QByteArrayList warnings;
    for (const QByteArray &line : zuno::testing::readFile(log).split('\n')) {
        if (line.contains("Warning: the set-uid start could not reset"))
            warnings << line;
    }
    ASSERT_EQ(warnings.size(), 1) << zuno::testing::readFile(log).constData();
    EXPECT_TRUE(warnings.first().contains("the descriptors limit: Operation not permitted"))
        << warnings.first().constData();
    ::kill(pid_t(pid), SIGTERM);
    EXPECT_EQ(run.waitForExit(std::chrono::seconds(15)), 0);
}

} // namespace
