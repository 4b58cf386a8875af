#include "agent/EnforceRestrictionsAgentStrategy.h"
#include "agent/ZBCommand.h"
#include "agent/tests/AgentTestKit.h"
#include "agent/tests/RestrictionFakes.h"
#include "platform/Workspace.h"
#include "testing/TempRoot.h"

#include <gtest/gtest.h>

using namespace zuno;
using namespace zuno::agent;

using testkit::Entry;
using testkit::listXml;

namespace {

// Every value with its type, so that a number sent as text (or the reverse) shows.
QString render(const QString &name, const QVariantMap &report)
{
    QStringList fields;
    for (auto it = report.cbegin(); it != report.cend(); ++it)
        fields << it.key() + "=" + it.value().typeName() + ":" + it.value().toString();
    return name.section('.', -1) + " {" + fields.join(", ") + "}";
}

QString blacklistReport(qint64 id, const QString &process, const QString &owner, qint32 pid,
                        const QString &path)
{
    return render(
        EnforceRestrictionsAgentStrategy::BlacklistEvent,
        {{"BlacklistID", id}, {"Process", process}, {"Owner", owner}, {"ProcessID", pid}, {"AppPath", path}});
}

QString launchReport(qint64 pid, const QString &path)
{
    return render(EnforceRestrictionsAgentStrategy::AppLaunchingEvent,
                  {{"NSApplicationProcessIdentifier", QString::number(pid)},
                   {"NSApplicationProcessSerialNumberHigh", quint32(0)},
                   {"NSApplicationProcessSerialNumberLow", quint32(0)},
                   {"NSApplicationPath", path},
                   {"NSApplicationName", path}});
}

const QString ChessPath = "/opt/Games/Chess.app/bin/chess";
const QString SolitairePath = "/home/u/bin/solitaire";
constexpr uint UnknownUid = 3999999999u;
const platform::ProcessEntry Chess{42, 0, ChessPath, false, {1, 2, 3}};
const platform::ProcessEntry Solitaire{43, UnknownUid, SolitairePath, false, {4, 5, 6}};

// The workspace's launch of Chess: examined as it started (with its identity), or told after it
// had ended.
QVariantMap chessLaunch(const std::optional<platform::ProcessIdentity> &identity)
{
    QVariantMap launch{{"NSApplicationPath", ChessPath},
                       {"NSApplicationProcessIdentifier", 42},
                       {"NSApplicationProcessSerialNumberHigh", 0x100000005ull},
                       {"NSApplicationProcessSerialNumberLow", 3}};
    platform::Workspace::setLaunchedProcess(launch, identity);
    return launch;
}

struct Step {
    enum Kind { Scan, UnreadableScan, Launch, EndedLaunch, Reload } kind;
    QList<platform::ProcessEntry> processes = {};
};

struct Case {
    const char *name;
    QList<Entry> list;
    QList<Step> steps;
    QStringList reports;
    QList<qint64> killed = {};
    QStringList removed = {};
    QStringList flags = {}; // "<key> running|idle[ notified]" after the last step
    bool withCommand = true;
};

class Strategy : public testkit::AgentTest {
protected:
    void run(const Case &c)
    {
        SCOPED_TRACE(c.name);
        root.writeFile("var/lib/zuno/.blacklist.xml", listXml(c.list));
        signal.kills.clear();
        removal.removed.clear();
        auto command = std::make_shared<testkit::RecordingCommand>();
        EnforceRestrictionsAgentStrategy strategy({&table, &signal, &removal});
        if (c.withCommand)
            strategy.setCommand(command);
        for (const Step &step : c.steps)
            perform(strategy, step);

        QStringList reports;
        for (const auto &[name, report] : std::as_const(command->posts))
            reports << render(name, report);
        EXPECT_EQ(reports, c.reports);
        QList<qint64> killed;
        for (const auto &kill : std::as_const(signal.kills))
            killed << kill.first;
        EXPECT_EQ(killed, c.killed);
        EXPECT_EQ(removal.removed, c.removed);
        if (!c.flags.isEmpty()) {
            EXPECT_EQ(flagsOf(strategy), c.flags);
        }
    }

    void perform(EnforceRestrictionsAgentStrategy &strategy, const Step &step)
    {
        table.entries = step.processes;
        table.readable = step.kind != Step::UnreadableScan;
        switch (step.kind) {
        case Step::Scan:
        case Step::UnreadableScan:
            strategy.fewSecondHandler();
            break;
        case Step::Launch:
            strategy.launchingApplication(chessLaunch(Chess.identity));
            break;
        case Step::EndedLaunch:
            strategy.launchingApplication(chessLaunch(std::nullopt));
            break;
        case Step::Reload:
            strategy.manageFramework({});
            break;
        }
    }

    static QStringList flagsOf(const EnforceRestrictionsAgentStrategy &strategy)
    {
        QStringList flags;
        for (auto it = strategy.blacklist().cbegin(); it != strategy.blacklist().cend(); ++it) {
            flags << it.key() + (it.value().isRunning() ? " running" : " idle") +
                         (it.value().notified() ? " notified" : "");
        }
        return flags;
    }

    testkit::FixedProcessTable table;
    testkit::RecordingSignal signal;
    testkit::RecordingRemoval removal;
};

TEST_F(Strategy, FollowsTheEntryStatesAcrossLaunchesAndScans)
{
    const Entry reportOnly{"7", "Chess"};
    const Entry killing{"7", "Chess", false, true};
    const QString B7 = blacklistReport(7, "*Chess*", "root", 42, ChessPath);
    const QString L = launchReport(42, ChessPath);
    const Case cases[] = {
        {"a report-only entry is reported once per run of the program",
         {reportOnly},
         {{Step::Scan, {Chess}}, {Step::Scan, {Chess}}, {Step::Scan, {Solitaire}}, {Step::Scan, {Chess}}},
         {B7, L, L, B7, L},
         {},
         {},
         {"*Chess* running notified"}},
        {"a killing entry is reported at every match",
         {killing},
         {{Step::Scan, {Chess}}, {Step::Scan, {Chess}}},
         {B7, L, B7, L},
         {42, 42}},
        {"a whitelisted owner keeps the entry running and gets nothing",
         {{"7", "Chess", false, true, true, {"root"}}},
         {{Step::Scan, {Chess}}},
         {},
         {},
         {},
         {"*Chess* running"}},
        {"several entries on one program act each in key order",
         {{"1", "chess", true, true}, {"2", "Chess.app", false, true}},
         {{Step::Scan, {Chess}}},
         {blacklistReport(2, "*Chess.app*", "root", 42, ChessPath), L,
          blacklistReport(1, "chess", "root", 42, ChessPath), L},
         {42, 42}},
        {"a reload starts every entry afresh",
         {reportOnly},
         {{Step::Scan, {Chess}}, {Step::Reload}, {Step::Scan, {Chess}}},
         {B7, L, B7, L}},
        {"an unreadable table counts as no program running",
         {reportOnly},
         {{Step::Scan, {Chess}}, {Step::UnreadableScan, {Chess}}, {Step::Scan, {Chess}}},
         {B7, L, B7, L}},
        {"an unknown owner is empty, an entry without id reports 0",
         {{QString(), "solitaire"}},
         {{Step::Scan, {Chess, Solitaire}}},
         {blacklistReport(0, "*solitaire*", "", 43, SolitairePath), launchReport(43, SolitairePath)},
         {},
         {},
         {"*solitaire* running notified"}},
        {"the bundle folder or the single file is removed after the kill",
         {{"7", "Chess", false, true, true}, {"8", "solitaire", true, false, true}},
         {{Step::Scan, {Solitaire, Chess}}},
         {blacklistReport(8, "solitaire", "", 43, SolitairePath), launchReport(43, SolitairePath), B7, L},
         {42},
         {"/home/u/bin/solitaire", "/opt/Games/Chess.app"}},
        {"without a command the list is enforced without reports",
         {{"7", "Chess", false, true, true}},
         {{Step::Scan, {Chess}}},
         {},
         {42},
         {"/opt/Games/Chess.app"},
         {"*Chess* running notified"},
         false},
        {"a launch is matched under the agent's user and reports its pid as text",
         {killing},
         {{Step::Launch}},
         {blacklistReport(7, "*Chess*", "alice", 42, ChessPath), L},
         {42}},
        {"a launch whose process had ended is reported all the same, and nothing is ended or removed",
         {{"7", "Chess", false, true, true}},
         {{Step::EndedLaunch}},
         {blacklistReport(7, "*Chess*", "alice", 42, ChessPath), L}},
        {"no list, no action", {}, {{Step::Scan, {Chess}}, {Step::Launch}}, {}},
    };
    for (const Case &c : cases)
        run(c);
}

// Each acting match is one client-log line and, in verbose mode, the same line printed; a
// removal says it happened only when it did, and a refused one prints what the log says.
TEST_F(Strategy, EachActingMatchIsOneLineInTheClientLogAndInVerboseOutput)
{
    const Entry killing{"7", "Chess", false, true};
    const Entry removing{"7", "Chess", false, false, true};
    const QString killed = "Killed process (" + ChessPath + ") for blacklisted '*Chess*'";
    struct Case {
        const char *name;
        Entry entry;
        Step step;
        QString refusal; // null: the removal goes ahead
        QStringList lines;
    };
    const Case cases[] = {
        {"a kill", killing, {Step::Scan, {Chess}}, {}, {killed + "."}},
        {"a kill of a run that had ended",
         killing,
         {Step::EndedLaunch},
         {},
         {killed + " (it had already ended: the kill was moot)."}},
        {"a removal",
         removing,
         {Step::Scan, {Chess}},
         {},
         {"Deleted executable (" + ChessPath + ") for blacklisted '*Chess*'."}},
        {"a refused removal",
         removing,
         {Step::Scan, {Chess}},
         "a mount point",
         {"Refused to delete /opt/Games/Chess.app for blacklisted '*Chess*': a mount point."}},
        {"a report only", {"7", "Chess"}, {Step::Scan, {Chess}}, {}, {}},
    };
    ZBCommand::setVerbose(true);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        root.writeFile("var/lib/zuno/.blacklist.xml", listXml({c.entry}));
        removal.refusal = c.refusal;
        EnforceRestrictionsAgentStrategy strategy({&table, &signal, &removal});
        const qsizetype logged = zuno::testing::readFile(ZBLogging::logFilePath()).size();
        ::testing::internal::CaptureStdout();
        perform(strategy, c.step);
        const QString printed = QString::fromStdString(::testing::internal::GetCapturedStdout());
        QStringList verbose;
        for (const QString &line : c.lines)
            verbose << " verbose: " + line;
        EXPECT_EQ(printed.split('\n').filter("for blacklisted"), verbose);
        const QStringList logLines =
            QString::fromUtf8(zuno::testing::readFile(ZBLogging::logFilePath()).mid(logged))
                .split('\n')
                .filter("for blacklisted");
        ASSERT_EQ(logLines.size(), c.lines.size()) << logLines.join('\n').toStdString();
        for (qsizetype i = 0; i < logLines.size(); ++i)
            EXPECT_TRUE(logLines.at(i).endsWith(c.lines.at(i))) << logLines.at(i).toStdString();
    }
}

TEST_F(Strategy, ActsOnlyOnTheProcessThatWasExamined)
{
    root.writeFile("var/lib/zuno/.blacklist.xml", listXml({{"7", "Chess", false, true, true}}));
    EnforceRestrictionsAgentStrategy strategy({&table, &signal, &removal});

    table.entries = {Chess};
    strategy.fewSecondHandler();
    // A launch acts on the process it names as it was examined when it launched, never on what
    // holds its pid when the check comes (signal.currentIdentity).
    const platform::ProcessIdentity launched{1, 2, 7};
    strategy.launchingApplication(chessLaunch(launched));
    ASSERT_EQ(signal.kills.size(), 2);
    EXPECT_EQ(signal.kills.at(0).second, Chess.identity);
    EXPECT_EQ(signal.kills.at(1).second, launched);

    // A launch told after its process ended, or that names no process, is neither ended nor
    // removed; the kill's line says it was moot, and the refusal is logged.
    ZBCommand::setVerbose(true);
    for (const QVariantMap &launch :
         {chessLaunch(std::nullopt),
          QVariantMap{{"NSApplicationPath", ChessPath}, {"NSApplicationProcessIdentifier", 42}}}) {
        ::testing::internal::CaptureStdout();
        strategy.launchingApplication(launch);
        const std::string printed = ::testing::internal::GetCapturedStdout();
        EXPECT_NE(printed.find("Killed process (" + ChessPath.toStdString() +
                               ") for blacklisted '*Chess*' (it had already ended: the kill was moot)."),
                  std::string::npos)
            << printed;
    }
    EXPECT_EQ(signal.kills.size(), 2);
    EXPECT_EQ(removal.removed.size(), 2);
    EXPECT_EQ(zuno::testing::readFile(ZBLogging::logFilePath())
                  .count("Refused to delete /opt/Games/Chess.app for blacklisted '*Chess*': "
                         "the program could not be examined."),
              2);

    removal.refusal = "a mount point";
    strategy.fewSecondHandler();
    EXPECT_TRUE(
        zuno::testing::readFile(ZBLogging::logFilePath())
            .contains("Refused to delete /opt/Games/Chess.app for blacklisted '*Chess*': a mount point."));
}

} // namespace
