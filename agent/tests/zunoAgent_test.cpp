// The real program, run as a child for each command line: the process-wide settings live
// once per process.

#include "agent/AgentPidFile.h"
#include "agent/tests/AgentTestKit.h"
#include "platform/CurrentProcess.h"
#include "platform/UserDatabase.h"
#include "testing/PrivateBus.h"
#include "testing/ScopedEnvironment.h"
#include "testing/TempRoot.h"
#include "testing/Wait.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

struct AgentRun {
    int status = -1;
    QString output;
};

class ZunoAgent : public zuno::testing::TempRootTest {
protected:
    void setOsVersion(const QByteArray &version) const
    {
        zuno::agent::testkit::writeOsVersion(root, version);
    }

    void SetUp() override
    {
        // The agent's loop runs on a bus of the test's own and keeps its pid file in the test's
        // runtime folder.
        ASSERT_TRUE(bus.isRunning());
        const QString runtime = root.makePrivateFolder("run");
        ASSERT_TRUE(QFileInfo(runtime).isDir());
        environment.set("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        // As root it follows no program start outside the test's own folder (where none is mounted).
        environment.set("ZUNO_TEST_EXEC_EVENTS_FOLDER", QFile::encodeName(root.makePrivateFolder("watched")));
    }

    // Every word but the version verbs runs the agent's event loop, which the system's end
    // request ends once the agent has written its pid file.
    AgentRun run(const QStringList &arguments)
    {
        static const QStringList otherVerbs{"version", "-version", "canRunOnThisOSXVersion",
                                            "-canRunOnThisOSXVersion"};
        const bool asAgent = !otherVerbs.contains(arguments.value(0));
        const zuno::agent::AgentPidFile pidFile =
            zuno::agent::AgentPidFile::forUser(zuno::platform::currentUserName());
        QProcess agent;
        agent.setProgram(QStringLiteral(ZUNO_AGENT));
        agent.setArguments(arguments);
        agent.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        agent.start();
        agent.closeWriteChannel();
        if (asAgent) {
            EXPECT_TRUE(zuno::testing::waitUntil([&] { return pidFile.readPid() == agent.processId(); },
                                                 std::chrono::seconds(15)))
                << "the agent did not start";
            agent.terminate();
        }
        if (!agent.waitForFinished(zuno::testing::scaledMsecs(std::chrono::seconds(30)))) {
            agent.kill();
            agent.waitForFinished();
            ADD_FAILURE() << "zunoAgent did not end";
        }
        if (asAgent && agent.exitStatus() == QProcess::NormalExit && agent.exitCode() == 0) {
            EXPECT_FALSE(QFileInfo::exists(pidFile.path())) << "a clean end leaves no pid file";
        }
        return {agent.exitStatus() == QProcess::NormalExit ? agent.exitCode() : -1,
                QString::fromUtf8(agent.readAllStandardOutput())};
    }

    zuno::testing::PrivateBus bus;
    zuno::testing::ScopedEnvironment environment;
};

// The settled state that the verbose start-up line shows, or an empty object.
QJsonObject initialState(const QString &output)
{
    static const QRegularExpression line(
        QStringLiteral("^ verbose: Initializing command state with <ZBCommand: 0x[0-9a-f]+> (.*)$"),
        QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = line.match(output);
    return match.hasMatch() ? QJsonDocument::fromJson(match.captured(1).toUtf8()).object() : QJsonObject();
}

// The output without the start-up line, whose address differs from run to run.
QString withoutInitialState(const QString &output)
{
    QString rest = output;
    return rest.remove(QRegularExpression(QStringLiteral("^ verbose: Initializing command state with .*\\n"),
                                          QRegularExpression::MultilineOption));
}

QJsonObject state(const QJsonObject &options, const QString &target = QStringLiteral(""),
                  const QJsonValue &overrideVrqUrl = QJsonValue(), bool displayVrqTraffic = false)
{
    return {{"options", options},
            {"target", target},
            {"overrideVrqUrl", overrideVrqUrl},
            {"verbose", true},
            {"displayVrqTraffic", displayVrqTraffic}};
}

const QString kVersion = QStringLiteral("version=9.96+LEG\n");
// The agent's event loop ran (and said nothing without verbose).
const QString kAgent = QStringLiteral("");

} // namespace

TEST_F(ZunoAgent, VerbChoiceAndStatus)
{
    const struct {
        QStringList arguments;
        QString output;
        int status;
    } cases[] = {
        {{}, kAgent, 0},
        {{"-version"}, kVersion, 0},
        {{"version"}, kVersion, 0},
        {{"Version"}, kAgent, 0},
        {{"launchAgent"}, kAgent, 0},
        {{"canRunOnThisOSXVersion"}, "YES\n", 0},
        {{"-canRunOnThisOSXVersion"}, "YES\n", 0},
        {{"-verbose", "version"}, kAgent, 0},
        {{"version", "-5", "-"}, kVersion, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const AgentRun result = run(c.arguments);
        EXPECT_EQ(result.status, c.status);
        if (c.output == kAgent && c.arguments.contains("-verbose")) {
            EXPECT_TRUE(result.output.contains("Monitoring for events...")) << result.output.toStdString();
        } else {
            EXPECT_EQ(withoutInitialState(result.output), c.output);
        }
    }
}

TEST_F(ZunoAgent, OptionsAndProcessWideSettings)
{
    const struct {
        QStringList arguments;
        QJsonObject expected;
    } cases[] = {
        {{"-verbose", "version"}, state({{"verbose", "version"}})},
        {{"version", "-verbose"}, state({{"verbose", ""}})},
        {{"version", "-verbose", "-debug"}, state({{"verbose", ""}, {"debug", ""}})},
        {{"version", "-verbose", "x", "-debug"}, state({{"verbose", "x"}, {"debug", ""}})},
        {{"version", "--verbose", "-5", "-"}, state({{"verbose", "-5"}})},
        {{"version", "-verbose-", "-debug", "-debug", "last"}, state({{"verbose", ""}, {"debug", "last"}})},
        {{"version", "-target", "-x", "-verbose"}, state({{"target", "-x"}, {"verbose", ""}}, "-x")},
        {{"version", "-verbose", "-target"}, state({{"target", ""}, {"verbose", ""}})},
        {{"version", "--target", "x", "-verbose"}, state({{"target", "x"}, {"verbose", ""}}, "x")},
        {{"version", "--target", "-x", "-verbose"}, state({{"target", ""}, {"x", ""}, {"verbose", ""}})},
        {{"version", "-verbose", "-target", " a// "}, state({{"target", " a// "}, {"verbose", ""}}, "a")},
        {{"version", "-verbose", "-overrideVRQ", " https://vrq.example:8443 "},
         state({{"overrideVRQ", " https://vrq.example:8443 "}, {"verbose", ""}}, "",
               "https://vrq.example:8443/")},
        {{"version", "-verbose", "-overrideVRQ", "https://vrq/"},
         state({{"overrideVRQ", "https://vrq/"}, {"verbose", ""}}, "", "https://vrq/")},
        {{"version", "-verbose", "-overrideVRQ", "  "}, state({{"overrideVRQ", "  "}, {"verbose", ""}})},
        {{"version", "-verbose", "-displayVRQTraffic"},
         state({{"displayVRQTraffic", ""}, {"verbose", ""}}, "", QJsonValue(), true)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const AgentRun result = run(c.arguments);
        EXPECT_EQ(initialState(result.output), c.expected) << result.output.toStdString();
    }
    // Without verbose the start-up line is not shown.
    EXPECT_EQ(run({"version", "-debug"}).output, kVersion);
}

TEST_F(ZunoAgent, PidLineAndRandomDelayHappenOncePerProcess)
{
    const AgentRun pid = run({"version", "-showPID"});
    EXPECT_EQ(pid.status, 0);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Running with PID:\\(\\d+\\)\\nversion=9\\.96\\+LEG\\n$"))
                    .match(pid.output)
                    .hasMatch())
        << pid.output.toStdString();

    const AgentRun delay = run({"version", "-randomDelaySeconds", "1"});
    EXPECT_EQ(delay.output, "Delaying 1 seconds...\n" + kVersion);
    for (const char *value : {"0", "abc", "-3"})
        EXPECT_EQ(run({"version", "-randomDelaySeconds", value}).output, kVersion) << value;
}

TEST_F(ZunoAgent, OsCheckComesFirst)
{
    setOsVersion("10.6.8");
    const QString refused = QStringLiteral(
        "\nThere was an error.\n\n     This application must be run on Mac OS X v10.7.0 or later.\n\n");
    for (const QStringList &arguments : {QStringList{"version"}, QStringList{"canRunOnThisOSXVersion"}}) {
        const AgentRun result = run(arguments);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.output, refused);
    }
    setOsVersion("10.10");
    EXPECT_EQ(run({"canRunOnThisOSXVersion"}).output, "YES\n");
    setOsVersion("10.7");
    EXPECT_EQ(run({"canRunOnThisOSXVersion"}).output, "YES\n");
}

// An agent that ended without its clean-up (a kill, a crash) left its pid file, and another
// agent of this program took the pid since: root's own, or any user's set-uid agent, which runs
// with root's rights. A new agent ends nothing of it.
TEST_F(ZunoAgent, AStalePidFileEndsNoAgentThatTookItsPid)
{
    const zuno::agent::AgentPidFile pidFile =
        zuno::agent::AgentPidFile::forUser(zuno::platform::currentUserName());
    QProcess running;
    running.setProgram(QStringLiteral(ZUNO_AGENT));
    running.setProcessChannelMode(QProcess::ForwardedChannels);
    running.start();
    ASSERT_TRUE(zuno::testing::waitUntil([&] { return pidFile.readPid() == running.processId(); },
                                         std::chrono::seconds(15)));
    const std::optional<zuno::agent::AgentPidFile::Record> record = pidFile.readRecord();
    ASSERT_TRUE(record.has_value());
    const QByteArray earlier = QByteArray::number(record->pid) + ' ' +
                               QByteArray::number(record->startTime - 1) + ' ' +
                               QByteArray::number(record->uid) + ' ' + record->boot;
    for (const QByteArray &stale : {earlier, QByteArray::number(record->pid)}) {
        SCOPED_TRACE(stale.constData());
        QFile::remove(pidFile.path());
        QFile file(pidFile.path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(stale);
        file.close();
        EXPECT_EQ(run({}).status, 0);
        EXPECT_FALSE(running.waitForFinished(0)) << "the agent at the file's pid was ended";
    }
    running.terminate();
    EXPECT_TRUE(running.waitForFinished(zuno::testing::scaledMsecs(std::chrono::seconds(30))));
}

// Of agents of one user started at one instant, each ends the one its pid file names and names
// itself under the lock beside the file: one stays, and the file names it.
TEST_F(ZunoAgent, TenAgentsOfOneUserStartedAtOnceLeaveOne)
{
    const zuno::agent::AgentPidFile pidFile =
        zuno::agent::AgentPidFile::forUser(zuno::platform::currentUserName());
    std::vector<std::unique_ptr<QProcess>> agents;
    for (int i = 0; i < 10; ++i) {
        agents.push_back(std::make_unique<QProcess>());
        agents.back()->setProgram(QStringLiteral(ZUNO_AGENT));
        agents.back()->setProcessChannelMode(QProcess::ForwardedChannels);
    }
    for (const auto &agent : agents)
        agent->start();
    const auto running = [&] {
        std::vector<QProcess *> left;
        for (const auto &agent : agents) {
            if (!agent->waitForFinished(0) && agent->state() != QProcess::NotRunning)
                left.push_back(agent.get());
        }
        return left;
    };
    EXPECT_TRUE(zuno::testing::waitUntil(
        [&] {
            const std::vector<QProcess *> left = running();
            return left.size() == 1 && pidFile.readPid() == left.front()->processId();
        },
        std::chrono::seconds(60)))
        << running().size() << " agents run";
    for (const auto &agent : agents) {
        agent->terminate();
        if (!agent->waitForFinished(zuno::testing::scaledMsecs(std::chrono::seconds(30))))
            agent->kill();
    }
}
