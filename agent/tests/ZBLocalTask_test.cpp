/*
 * Runs real child processes through ZBLocalTask and checks the environment they get, what is
 * echoed and how failures are reported. For the environment, a probe program is started with a
 * known set of variables, once plainly and, as root, once with differing real and effective users.
 * Failures are looked for both on captured standard output and in the client log.
 */
#include "agent/ZBLocalTask.h"
#include "agent/tests/AgentTestKit.h"
#include "testing/Wait.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace zuno;
using namespace zuno::agent;

namespace {

class LocalTask : public testkit::AgentTest {
protected:
    QString clientLog() const
    {
        QFile file(ZBLogging::logFilePath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
};

// The environment entries of the probe's child, sorted, then the probe's root prefix.
QStringList probedEnvironment(const QString &launcher, const QStringList &launcherArguments)
{
    // Built up from nothing, so no variable of the test run itself can reach the probe and upset
    // the exact comparison.
    QProcessEnvironment environment;
    for (const char *entry :
         {"PATH=/usr/bin:/bin", "HOME=/home/alice", "USER=alice", "LOGNAME=alice", "LANG=C.UTF-8",
          "LC_TIME=C", "TZ=UTC", "SECRET_OF_ALICE=1", "ZUNO_ROOT=/tmp/x"}) {
        const QString text = QString::fromLatin1(entry);
        environment.insert(text.section('=', 0, 0), text.section('=', 1));
    }
    QProcess probe;
    probe.setProcessEnvironment(environment);
    probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The launcher gets the probe as its last argument: env without options just runs it, setpriv
    // first switches the user ids.
    probe.start(launcher, launcherArguments + QStringList{QStringLiteral(ZUNO_ENV_PROBE)});
    probe.closeWriteChannel();
    // An empty list equals neither expected list, so a probe that does not start or hangs fails
    // the test.
    if (!probe.waitForFinished(zuno::testing::scaledMsecs(std::chrono::seconds(30))))
        return {};
    QStringList entries = QString::fromUtf8(probe.readAllStandardOutput()).trimmed().split('\n');
    // The prefix is the probe's last line and not a variable, so it comes off before the sort,
    // which makes the order of the environment irrelevant.
    const QString rootPrefix = entries.takeLast();
    entries.sort();
    return entries << rootPrefix;
}

} // namespace

TEST_F(LocalTask, ChildrenFindTheClientToolFolderOnTheirPath)
{
    ZBLocalTask task;
    // The tool folder goes at the end of PATH, so a tool of the same name in an earlier folder is
    // still found first.
    EXPECT_EQ(task.execute({"/bin/sh", "-c", "printf '%s|%s' \"$PATH\" \"$ZUNO_ROOT\""}),
              qEnvironmentVariable("PATH") + ":/usr/local/zuno/bin|" + root.path());
}

TEST_F(LocalTask, AnElevatedAgentGivesChildrenAFixedEnvironment)
{
    EXPECT_EQ(probedEnvironment("/usr/bin/env", {}),
              QStringList({"HOME=/home/alice", "LANG=C.UTF-8", "LC_TIME=C", "LOGNAME=alice",
                           "PATH=/usr/bin:/bin:/usr/local/zuno/bin", "SECRET_OF_ALICE=1", "TZ=UTC",
                           "USER=alice", "ZUNO_ROOT=/tmp/x", "rootPrefix=/tmp/x"}));
    if (::geteuid() != 0)
        GTEST_SKIP() << "starting with root's effective uid for another user needs root";
    // Real user nobody, effective user root: a set-uid start of the agent by nobody. Its
    // children get nothing of nobody's environment, and it ignores ZUNO_ROOT itself.
    EXPECT_EQ(probedEnvironment("/usr/bin/setpriv", {"--ruid=65534", "--euid=0", "--"}),
              QStringList({"HOME=/root", "LANG=C.UTF-8", "LC_TIME=C", "LOGNAME=root",
                           "PATH=/usr/sbin:/usr/bin:/sbin:/bin:/usr/local/zuno/bin", "TZ=UTC", "USER=root",
                           "rootPrefix="}));
}

TEST_F(LocalTask, EchoAndFailuresGoThroughTheClientLog)
{
    ZBLocalTask task;
    ::testing::internal::CaptureStdout();
    task.execute({"/bin/sh", "-c", "printf 'streamed line'"}, QString(), nullptr, false, true);
    task.execute({"/nonexistent/tool"});
    task.executeWithStdinFromFile({"/bin/cat"}, root.path() + "/missing");
    const QString console = QString::fromStdString(::testing::internal::GetCapturedStdout());
    // The start failure is verbose and stays off the console; the other is always shown.
    EXPECT_TRUE(console.startsWith("streamed line\nException Encountered: ")) << console.toStdString();
    // Both failures must be in the log, also the one kept off the console. The command is logged
    // as a list in parentheses, its argument on an indented line.
    const QString log = clientLog();
    EXPECT_TRUE(log.contains("]: Error executing command: (\n    /nonexistent/tool\n)\n"))
        << log.toStdString();
    EXPECT_TRUE(log.contains("]: Exception Encountered: ")) << log.toStdString();
}
