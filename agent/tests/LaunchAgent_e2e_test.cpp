// The built zunoAgent as the session starts it, against the daemon's stand-in, a fake login
// manager and a fake launchctl: its start-up, its pid file, the machine's sleep, the system's
// end request, stop requests by sender, and a run as an unprivileged user.

#include "AgentHarness.h"
#include "agent/AgentPidFile.h"
#include "agent/OvaneNotifications.h"
#include "daemonlink/ZUNODaemonMessages.h"
#include "platform/ChildProcess.h"
#include "platform/CurrentProcess.h"
#include "platform/DistributedNotificationCenter.h"
#include "platform/PathMap.h"
#include "support/ZUNOTMP.h"
#include "testing/FakeClientTool.h"
#include "testing/FakeNotificationServer.h"
#include "testing/HttpTestServer.h"
#include "testing/OvaneDouble.h"
#include "testing/Unprivileged.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zuno;
using namespace zuno::agent;
using namespace zuno::agent::testkit;
using zuno::testing::waitUntil;

namespace {

class LaunchAgent : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(harness.isReady()) << "dbus-daemon or python3-dbusmock missing"; }

    // The agent's start, up to its report with its own pid (a pid no earlier agent had).
    qint64 startAgent(const QStringList &arguments = {"-verbose"}, const QString &user = QString())
    {
        agent = harness.start(arguments, user);
        EXPECT_TRUE(agent->isStarted());
        qint64 pid = 0;
        EXPECT_TRUE(harness.waitForReport("agentStart", [&](const QVariantMap &info) {
            pid = info.value("pid").toLongLong();
            return !startedAgents.contains(pid);
        }));
        startedAgents.insert(pid);
        return pid;
    }
    QString pidFilePath() const { return AgentPidFile::forUser(platform::currentUserName()).path(); }
    void writeRaw(const QByteArray &text) const
    {
        QFile::remove(pidFilePath());
        QFile file(pidFilePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    // Ends the agent with the system's end request; its status.
    std::optional<int> terminate(qint64 pid)
    {
        ::kill(pid_t(pid), SIGTERM);
        return agent->waitForExit(std::chrono::seconds(15));
    }

    AgentHarness harness;
    std::unique_ptr<zuno::testing::ChildLines> agent;
    QSet<qint64> startedAgents;
};

TEST_F(LaunchAgent, StartsReportsSleepsAndEndsWithTheSession)
{
    const qint64 pid = startAgent();
    ASSERT_GT(pid, 0);
    QStringList expected{"workspaceActivated", "agentStart"};
    if (platform::realUserId() != 0)
        expected.insert(1, "selfHealAgent");
    // A root agent sees the whole machine's applications come and go (a test beside this one
    // runs python3.11, which has a desktop entry): those reports are left out of the order.
    QStringList startReports = harness.reportNames();
    startReports.removeIf([](const QString &name) { return name.startsWith(QLatin1String("app")); });
    EXPECT_EQ(startReports.mid(0, expected.size()), expected);
    EXPECT_EQ(AgentPidFile(pidFilePath()).readPid(), pid);

    ASSERT_TRUE(harness.login1().prepareForSleep(true));
    EXPECT_TRUE(harness.waitForReport("systemSleepEvent"));
    ASSERT_TRUE(harness.login1().prepareForSleep(false));
    EXPECT_TRUE(harness.waitForReport("systemWakeEvent"));

    EXPECT_EQ(terminate(pid), 0);
    EXPECT_TRUE(harness.waitForReport("userLogOut"));
}

TEST_F(LaunchAgent, ThePidFileEndsOnlyAnEarlierAgentOfThisUser)
{
    ZUNO_SKIP_UNLESS_ROOT("an agent run by nobody beside ours");
    harness.openToEveryone();
    if (const QString why = harness.stageForOtherUsers(); !why.isEmpty())
        GTEST_SKIP() << "nobody cannot run the agent: " << why.toStdString();
    platform::ChildProcess sleeper;
    platform::ChildProcess::Options options;
    options.stdio = platform::ChildProcess::Stdio::Null;
    ASSERT_TRUE(sleeper.start("/bin/sleep", {"60"}, options));

    // An agent of nobody's, which has a pid file of its own elsewhere: below the root, so that
    // it goes with the test.
    const QString runtime = harness.root().makePrivateFolder(QStringLiteral("nobody-runtime"));
    ::chown(QFile::encodeName(runtime).constData(), zuno::testing::UnprivilegedId,
            zuno::testing::UnprivilegedId);
    harness.environment().set("XDG_RUNTIME_DIR", runtime.toUtf8());
    const qint64 nobodysAgent = startAgent({}, "nobody");
    ASSERT_GT(nobodysAgent, 0);
    auto nobodysLines = std::move(agent);

    const qint64 earlier = startAgent();
    ASSERT_GT(earlier, 0);
    auto earlierLines = std::move(agent);
    const QString target = harness.root().writeFile("elsewhere", "1");

    const struct {
        const char *what;
        std::function<void()> prepare;
        qint64 pid; // what the pid file holds; 0: none
        bool ended;
    } cases[] = {
        {"missing", [&] { QFile::remove(pidFilePath()); }, 0, false},
        {"empty", [&] { writeRaw(""); }, 0, false},
        {"abc", [&] { writeRaw("abc"); }, 0, false},
        {"another program", [&] { AgentPidFile(pidFilePath()).write(sleeper.pid()); }, sleeper.pid(), false},
        {"nobody's agent", [&] { AgentPidFile(pidFilePath()).write(nobodysAgent); }, nobodysAgent, false},
        {"a link",
         [&] {
             QFile::remove(pidFilePath());
             QFile::link(target, pidFilePath());
         },
         0, false},
        {"an earlier agent of this user", [&] { AgentPidFile(pidFilePath()).write(earlier); }, earlier, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare();
        const qint64 pid = startAgent();
        ASSERT_GT(pid, 0);
        EXPECT_EQ(AgentPidFile(pidFilePath()).readPid(), pid) << "the new agent's pid, written anew";
        if (c.pid > 0) {
            EXPECT_EQ(platform::ChildProcess::waitForProcessEnd(c.pid, c.ended ? 15000 : 0), c.ended);
        }
        EXPECT_EQ(terminate(pid), 0);
    }
    QFile elsewhere(target);
    ASSERT_TRUE(elsewhere.open(QIODevice::ReadOnly));
    EXPECT_EQ(elsewhere.readAll(), "1") << "the link's target is unchanged";
    ::kill(pid_t(nobodysAgent), SIGTERM);
    EXPECT_EQ(nobodysLines->waitForExit(std::chrono::seconds(15)), 0);
    sleeper.kill();
    sleeper.waitForExit();
}

TEST_F(LaunchAgent, StopRequestsCountOnlyFromRoot)
{
    ZUNO_SKIP_UNLESS_ROOT("posting as root and as nobody");
    harness.openToEveryone();
    const struct {
        const char *name;
        QStringList launchctl;
    } cases[] = {
        {"stopDaemon", {"unload", "/Library/LaunchAgents/com.zunosoftware.zuno.agent.plist"}},
        {"manage", {"remove", "com.zunosoftware.zuno.agent"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 pid = startAgent();
        ASSERT_GT(pid, 0);
        const int runs = harness.launchctl().runCount();
        {
            // Nobody's request, then root's report request: once the report is in, the request
            // before it was heard and refused.
            DistributedPoster nobody("nobody", harness.systemBusAddress(), EventPrefix + c.name);
            ASSERT_TRUE(nobody.posted);
            const int reports = harness.daemon().posts(EventPrefix + "kesmarEvent").size();
            DistributedPoster marker("root", harness.systemBusAddress(), EventPrefix + "kesmarEvent");
            ASSERT_TRUE(waitUntil(
                [&] { return harness.daemon().posts(EventPrefix + "kesmarEvent").size() > reports; },
                std::chrono::seconds(15)));
        }
        EXPECT_EQ(harness.launchctl().runCount(), runs) << "nobody's request is ignored";
        const int logouts = harness.daemon().posts(EventPrefix + "userLogOut").size();
        DistributedPoster root("root", harness.systemBusAddress(), EventPrefix + c.name);
        EXPECT_EQ(agent->waitForExit(std::chrono::seconds(15)), 0);
        EXPECT_EQ(harness.launchctl().recordedArguments(), c.launchctl);
        EXPECT_EQ(harness.daemon().posts(EventPrefix + "userLogOut").size(), logouts)
            << "no logout for a stop";
    }
}

TEST_F(LaunchAgent, RunByAnUnprivilegedUserAsAnInstallRunsIt)
{
    ZUNO_SKIP_UNLESS_ROOT("running the agent as nobody");
    harness.openToEveryone();
    if (const QString why = harness.stageForOtherUsers(); !why.isEmpty())
        GTEST_SKIP() << "nobody cannot run the agent: " << why.toStdString();
    // nobody's folders lie below the root, which goes with the test however it ends.
    const QString runtime = harness.root().makePrivateFolder(QStringLiteral("nobody-runtime"));
    ::chown(QFile::encodeName(runtime).constData(), zuno::testing::UnprivilegedId,
            zuno::testing::UnprivilegedId);
    harness.environment().set("XDG_RUNTIME_DIR", runtime.toUtf8());
    // nobody's applications: a program that a desktop entry in nobody's data folder names.
    const QString data = harness.root().path() + QStringLiteral("/nobody-data");
    QDir().mkpath(data + "/applications");
    QFile::copy("/bin/sleep", data + "/chess");
    QFile entry(data + "/applications/chess.desktop");
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write(("[Desktop Entry]\nType=Application\nName=Chess\nExec=" + data + "/chess\n").toUtf8());
    entry.close();
    harness.environment().set("XDG_DATA_HOME", data.toUtf8());
    // nobody's session is the console's now.
    ASSERT_FALSE(harness.login1()
                     .addSession("e2enobody", "seat0", zuno::testing::UnprivilegedId, "nobody", true)
                     .isEmpty());
    harness.environment().set("XDG_SESSION_ID", "e2enobody");

    const qint64 pid = startAgent({"-verbose"}, "nobody");
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(harness.waitForReport(
        "selfHealAgent", [](const QVariantMap &info) { return info.value("Username") == "nobody"; }));
    QStringList lines;
    while (!lines.contains("Monitoring for events...")) {
        const QString line = agent->nextLine(std::chrono::seconds(15));
        if (line.isNull())
            break;
        lines << line.trimmed().remove(QRegularExpression("^verbose: "));
    }
    EXPECT_TRUE(lines.filter("Warning: ZUNO Agent is running without elevated user privileges").size() == 1)
        << lines.join("\n").toStdString();
    EXPECT_TRUE(lines.filter("Warning: ZUNO Agent is running without elevated group privileges").size() == 1);
    EXPECT_EQ(AgentPidFile(runtime + "/zunoAgent.pid").readPid(), pid);

    platform::ChildProcess chess;
    platform::ChildProcess::Options options;
    options.stdio = platform::ChildProcess::Stdio::Null;
    ASSERT_TRUE(chess.start("/usr/sbin/runuser", {"-u", "nobody", "--", data + "/chess", "60"}, options));
    EXPECT_TRUE(harness.waitForReport("appLaunchedEvent", [](const QVariantMap &info) {
        return info.value("NSApplicationName") == "Chess" && info.value("Username") == "nobody";
    }));
    ::kill(pid_t(pid), SIGTERM);
    EXPECT_EQ(agent->waitForExit(std::chrono::seconds(15)), 0);
    chess.terminate();
    chess.waitForExit();
}

// A client's policy request through the daemon to the real agent, the directory user asked of
// the server, the client tool's run streamed back and ended by a kill of its pid; then a click
// on Notivo's catalog alert, which opens Ovane, lowers the badge and tells Ovane.
TEST_F(LaunchAgent, APolicyRunStreamsItsOutputAndAnAlertClickOpensOvane)
{
    using namespace daemonlink;
    using zuno::testing::FakeClientTool;
    harness.root().writeFile("etc/machine-id", "0123456789abcdef0123456789abcdef\n");
    const FakeClientTool tool;
    const zuno::testing::TestCertificates certificates;
    zuno::testing::HttpTestServer server;
    server.enableTls(certificates.selfSignedServer());
    server.setExchange("/vrq/ovane2/ovresource/username", zuno::testing::HttpTestServer::answer("user1"));
    harness.daemon().setVrqUrl(server.httpsUrl("/vrq").toString());
    harness.daemon().setAllowInvalidCertificate(true);
    // The client preferences name the Ovane double; the console user's badge count is 3.
    const zuno::testing::OvaneDouble ovane(harness.root().makePath("ovane"));
    harness.root().writeFile("etc/zuno/com.zunosoftware.zuno.plist",
                             "<plist version=\"1.0\"><dict><key>vrq_url</key><string>" +
                                 server.httpsUrl("/vrq").toString().toUtf8() +
                                 "</string><key>ovane_app_path</key><string>" + ovane.path().toUtf8() +
                                 "</string></dict></plist>");
    const QString home = platform::homeFolderForUid(::getuid());
    QDir().mkpath(harness.root().path() + home);
    OvanePreferences(home).updateOvanePlistWithBadgeQty(3);

    // The console's session is graphical, so that Ovane can be shown there. Root's agent reads
    // the session's display; a user's agent is a process of that session and has it already.
    ASSERT_TRUE(harness.login1().setSessionProperties(
        AgentHarness::SessionId, {{"Type", "x11"}, {"Class", "user"}, {"Display", ":88"}}));
    if (::geteuid() != 0)
        harness.environment().set("DISPLAY", ":88");

    const qint64 pid = startAgent();
    ASSERT_GT(pid, 0);
    const auto answers = [&](qsizetype from) {
        QList<QVariantMap> answers;
        for (const auto &post : harness.daemon().posts(AgentResponseEventName))
            answers << post.userInfo;
        return answers.mid(from);
    };
    const auto types = [](const QList<QVariantMap> &answers) {
        QStringList types;
        for (const QVariantMap &answer : answers)
            types << answer.value(ResponseTypeKey).toString();
        return types;
    };
    const auto ready = [](const std::shared_future<void> &call) {
        return waitUntil([&] { return call.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                         std::chrono::seconds(15));
    };
    // The daemon passes the request on with its server's address.
    const QVariantMap policy = ZUNODaemonMessages::request(PolicyEntity, 12, TriggerPolicyRequest);
    ASSERT_TRUE(ready(harness.daemon().postToAgents(policy)));
    const QList<QVariantMap> got = answers(0);
    const QStringList kinds = types(got);
    ASSERT_GE(kinds.size(), 4);
    EXPECT_EQ(kinds.mid(0, 2), QStringList({MessageReceivedResponse, StartedResponse}));
    EXPECT_EQ(kinds.last(), FinishedResponse);
    QString output;
    for (const QVariantMap &answer : got)
        output += answer.value(DataKey).toString();
    EXPECT_EQ(output, FakeClientTool::joined(FakeClientTool::defaultPolicyOutput()))
        << "a character split across writes, a last line without a line feed";
    const auto runs = tool.runs("policy");
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(got[1].value(ProcessIdKey).toLongLong(), runs[0].pid);
    EXPECT_EQ(runs[0].arguments, QStringList({"policy", "-id", "12", "-showSteps", "-username", "user1",
                                              "-ovaneOnly", "-forceNoKesmar"}));
    EXPECT_TRUE(runs[0].path.endsWith(":/usr/local/zuno/bin")) << runs[0].path.toStdString();
    EXPECT_TRUE(runs[0].stdinAtEnd);

    tool.setPolicyWaitsForEnd(true);
    const qsizetype before = answers(0).size();
    const auto call = harness.daemon().postToAgents(policy);
    ASSERT_TRUE(waitUntil([&] { return types(answers(before)).contains(StartedResponse); },
                          std::chrono::seconds(15)));
    const qint64 child = answers(before).value(1).value(ProcessIdKey).toLongLong();
    ASSERT_TRUE(ready(harness.daemon().postToAgents(
        ZUNODaemonMessages::request(PolicyEntity, 12, KillRequest, {{ProcessIdKey, child}}))));
    ASSERT_TRUE(ready(call));
    EXPECT_EQ(types(answers(before)).last(), FinishedResponse);

    // Notivo's alert, clicked.
    QList<platform::DistributedNotification> clicked;
    QObject listening;
    platform::DistributedNotificationCenter::defaultCenter().addObserver(
        OvaneNotificationClickedNotification, [&](const auto &n) { clicked << n; }, &listening);
    zuno::testing::FakeNotificationServer notifications(harness.sessionBusAddress());
    ASSERT_TRUE(notifications.isRegistered());
    QProcess notivo;
    notivo.setProcessChannelMode(QProcess::ForwardedChannels);
    notivo.start(ZUNO_NOTIVO, {"-ovanealert", "-message", "Update", "-entityid", "12"});
    ASSERT_TRUE(waitUntil([&] { return !notifications.notifyCalls().empty(); }, std::chrono::seconds(20)));
    notifications.invokeAction(notifications.notifyCalls().front().id);
    // A program named Ovane of anyone on this machine (another checkout's catalog tests) counts
    // as Ovane running: then nothing is started, and the rest follows all the same.
    const OvaneNotifications table;
    bool otherOvane = false;
    ASSERT_TRUE(waitUntil(
        [&] {
            otherOvane = otherOvane || table.isOvaneRunning();
            return !clicked.isEmpty();
        },
        std::chrono::seconds(20)));
    const auto record = ovane.waitForRecord(std::chrono::seconds(otherOvane ? 0 : 10));
    if (record) {
        EXPECT_EQ(record->uid, ::getuid());
        EXPECT_EQ(record->environment.value("DISPLAY"), ":88") << "in the console's graphical session";
    } else {
        QStringList lines;
        for (QString line; !(line = agent->nextLine(std::chrono::milliseconds(500))).isNull();)
            lines << line;
        EXPECT_TRUE(otherOvane)
            << "Ovane was not started; the agent's log:\n"
            << zuno::testing::readFile(harness.root().path() + "/var/log/zuno.log").toStdString()
            << "its output:\n"
            << lines.join("\n").toStdString();
    }
    EXPECT_EQ(clicked.first().userInfo.value("entityid"), "12");
    OvanePreferences prefs(home);
    prefs.readPrefs();
    EXPECT_EQ(prefs.ovanePlist().value_or(QVariantMap()).value(OvaneBadgeNbrKey).toLongLong(), 2);
    ASSERT_TRUE(waitUntil([&] { return notivo.state() == QProcess::NotRunning; }, std::chrono::seconds(20)));
    EXPECT_EQ(terminate(pid), 0);
}

} // namespace
