#include "agent/EnforceRestrictionsAgentStrategy.h"
#include "agent/ZBCommand.h"
#include "agent/tests/AgentTestKit.h"
#include "agent/tests/RestrictionFakes.h"
#include "platform/CurrentProcess.h"
#include "platform/UserDatabase.h"
#include "platform/Workspace.h"
#include "testing/TempRoot.h"

#include <QFile>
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
// had ended (with the file it started).
QVariantMap chessLaunch(const std::optional<platform::ProcessIdentity> &identity)
{
    QVariantMap launch{{"NSApplicationPath", ChessPath},
                       {"NSApplicationProcessIdentifier", 42},
                       {"NSApplicationProcessSerialNumberHigh", 0x100000005ull},
                       {"NSApplicationProcessSerialNumberLow", 3}};
    platform::Workspace::setLaunchedProcess(launch, identity);
    if (!identity)
        platform::Workspace::setUnexaminedLaunch(launch, Chess.identity.device, Chess.identity.inode, true);
    return launch;
}

// The workspace's launch of Chess told after its process started another program.
QVariantMap movedOnChessLaunch()
{
    QVariantMap launch = chessLaunch(std::nullopt);
    platform::Workspace::setUnexaminedLaunch(launch, Chess.identity.device, Chess.identity.inode, false);
    return launch;
}

QVariantMap withRun(QVariantMap launch, quint64 run)
{
    platform::Workspace::setLaunchedRun(launch, run);
    return launch;
}

struct Step {
    enum Kind { Scan, UnreadableScan, Launch, EndedLaunch, MovedOnLaunch, Reload } kind;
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
        case Step::MovedOnLaunch:
            strategy.launchingApplication(movedOnChessLaunch());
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
        {"several entries on one program act each in key order, the kill made once",
         {{"1", "chess", true, true}, {"2", "Chess.app", false, true}},
         {{Step::Scan, {Chess}}},
         {blacklistReport(2, "*Chess.app*", "root", 42, ChessPath), L,
          blacklistReport(1, "chess", "root", 42, ChessPath), L},
         {42}},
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
    const QString notKilled = "Did not kill process (" + ChessPath + ") for blacklisted '*Chess*': ";
    using Outcome = platform::ProcessKill::Outcome;
    struct Case {
        const char *name;
        Entry entry;
        Step step;
        QString refusal; // null: the removal goes ahead
        QStringList lines;
        Outcome answer = Outcome::Killed; // the kill's
    };
    const Case cases[] = {
        {"a kill", killing, {Step::Scan, {Chess}}, {}, {killed + "."}},
        {"a kill of a run that had ended",
         killing,
         {Step::EndedLaunch},
         {},
         {killed + " (it had already ended: the kill was moot)."}},
        {"a kill that found the process ended",
         killing,
         {Step::Launch},
         {},
         {killed + " (it had already ended: the kill was moot)."},
         Outcome::HadEnded},
        {"a kill that found the process running another program",
         killing,
         {Step::Scan, {Chess}},
         {},
         {notKilled + "it runs another program now."},
         Outcome::RunsAnotherProgram},
        {"a launch whose process had started another program",
         killing,
         {Step::MovedOnLaunch},
         {},
         {notKilled + "it runs another program now."}},
        {"a kill the process refused",
         killing,
         {Step::Scan, {Chess}},
         {},
         {notKilled + "it could not be examined or signalled."},
         Outcome::Refused},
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
        signal.answer = c.answer;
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

    // A launch told after its process ended, that started another program, or that names no
    // process, is neither ended nor removed; the kill's line says what became of it, and the
    // refusal is logged.
    ZBCommand::setVerbose(true);
    const std::string chess = "process (" + ChessPath.toStdString() + ") for blacklisted '*Chess*'";
    const std::pair<QVariantMap, std::string> launches[] = {
        {chessLaunch(std::nullopt), "Killed " + chess + " (it had already ended: the kill was moot)."},
        {movedOnChessLaunch(), "Did not kill " + chess + ": it runs another program now."},
        {QVariantMap{{"NSApplicationPath", ChessPath}, {"NSApplicationProcessIdentifier", 42}},
         "Did not kill " + chess + ": it could not be examined or signalled."},
    };
    for (const auto &[launch, line] : launches) {
        ::testing::internal::CaptureStdout();
        strategy.launchingApplication(launch);
        const std::string printed = ::testing::internal::GetCapturedStdout();
        EXPECT_NE(printed.find(line), std::string::npos) << printed;
    }
    EXPECT_EQ(signal.kills.size(), 2);
    EXPECT_EQ(removal.removed.size(), 2);
    EXPECT_EQ(zuno::testing::readFile(ZBLogging::logFilePath())
                  .count("Refused to delete /opt/Games/Chess.app for blacklisted '*Chess*': "
                         "the program could not be examined."),
              3);

    removal.refusal = "a mount point";
    strategy.fewSecondHandler();
    EXPECT_TRUE(
        zuno::testing::readFile(ZBLogging::logFilePath())
            .contains("Refused to delete /opt/Games/Chess.app for blacklisted '*Chess*': a mount point."));
}

// A run is reported by one check only: a launch told after the rescan ended its run (its process
// by the kernel's id and its file) is not reported again, nor the reverse; a launch of another
// run at the same pid is, and so is a run the rescan finds again.
TEST_F(Strategy, ARunIsReportedByTheRescanOrItsLaunchNeverBoth)
{
    const QString B7 = blacklistReport(7, "*Chess*", "alice", 42, ChessPath);
    const QString rescanB7 = blacklistReport(7, "*Chess*", "root", 42, ChessPath);
    const QString L = launchReport(42, ChessPath);
    enum Check { Rescan, Launch, EndedLaunch };
    const struct {
        const char *name;
        QList<std::pair<Check, quint64>> checks; // with the run the launch names
        QStringList reports;
    } cases[] = {
        {"the rescan first, then the launch told as ended", {{Rescan, 0}, {EndedLaunch, 777}}, {rescanB7, L}},
        {"the rescan first, then the launch told as examined", {{Rescan, 0}, {Launch, 777}}, {rescanB7, L}},
        {"the launch first, then the rescan", {{Launch, 777}, {Rescan, 0}}, {B7, L}},
        {"another run at the same pid", {{Rescan, 0}, {EndedLaunch, 778}}, {rescanB7, L, B7, L}},
        {"a run the rescan finds again", {{Rescan, 0}, {Rescan, 0}}, {rescanB7, L, rescanB7, L}},
        {"no run known", {{Rescan, 0}, {EndedLaunch, 0}}, {rescanB7, L, B7, L}},
    };
    root.writeFile("var/lib/zuno/.blacklist.xml", listXml({{"7", "Chess", false, true}}));
    signal.runs[42] = 777;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto command = std::make_shared<testkit::RecordingCommand>();
        EnforceRestrictionsAgentStrategy strategy({&table, &signal, &removal});
        strategy.setCommand(command);
        table.entries = {Chess};
        for (const auto &[check, run] : c.checks) {
            if (check == Rescan)
                strategy.fewSecondHandler();
            else
                strategy.launchingApplication(withRun(
                    chessLaunch(check == Launch ? std::optional(Chess.identity) : std::nullopt), run));
        }
        QStringList reports;
        for (const auto &[name, report] : std::as_const(command->posts))
            reports << render(name, report);
        EXPECT_EQ(reports, c.reports);
    }
}

// A launch that is ended takes with it the user's other runs of its file (the children it forked
// before its end), each logged and reported as a kill; a run reported so is not reported again
// when its own launch is told. Neither the rescan nor a launch that ends nothing looks for them.
TEST_F(Strategy, AnEndedLaunchEndsTheOtherRunsOfItsFile)
{
    const QString user = platform::currentUserName();
    const auto blacklist = [&](qint32 pid) { return blacklistReport(7, "*Chess*", user, pid, ChessPath); };
    const platform::ProcessEntry child{50, 0, "/elsewhere/chess", false, {1, 2, 9}};
    signal.otherRuns = {{child, 5050}, {{51, 0, ChessPath, false, {1, 2, 10}}, 5151}};
    const struct {
        const char *name;
        Entry entry;
        Step step;
        QStringList reports;
        bool looked = true;
    } cases[] = {
        {"an examined launch",
         {"7", "Chess", false, true},
         {Step::Launch},
         {blacklist(42), blacklist(50), blacklist(51), launchReport(42, ChessPath)}},
        {"a launch told as ended",
         {"7", "Chess", false, true},
         {Step::EndedLaunch},
         {blacklist(42), blacklist(50), blacklist(51), launchReport(42, ChessPath)}},
        {"a report-only entry",
         {"7", "Chess"},
         {Step::Launch},
         {blacklist(42), launchReport(42, ChessPath)},
         false},
        {"the user exempt", {"7", "Chess", false, true, false, {user}}, {Step::Launch}, {}, false},
        {"the rescan",
         {"7", "Chess", false, true},
         {Step::Scan, {Chess}},
         {blacklistReport(7, "*Chess*", "root", 42, ChessPath), launchReport(42, ChessPath)},
         false},
    };
    ZBCommand::setVerbose(true);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        root.writeFile("var/lib/zuno/.blacklist.xml", listXml({c.entry}));
        signal.looks.clear();
        auto command = std::make_shared<testkit::RecordingCommand>();
        command->user = user;
        EnforceRestrictionsAgentStrategy strategy({&table, &signal, &removal});
        strategy.setCommand(command);
        const qsizetype logged = zuno::testing::readFile(ZBLogging::logFilePath()).size();
        perform(strategy, c.step);
        QStringList reports;
        for (const auto &[name, report] : std::as_const(command->posts))
            reports << render(name, report);
        EXPECT_EQ(reports, c.reports);
        ASSERT_EQ(signal.looks.size(), c.looked ? 1 : 0);
        if (!c.looked)
            continue;
        EXPECT_EQ(signal.looks.first().first.pid, 42);
        EXPECT_EQ(signal.looks.first().first.identity.inode, Chess.identity.inode);
        EXPECT_EQ(signal.looks.first().second, platform::realUserId());
        EXPECT_EQ(zuno::testing::readFile(ZBLogging::logFilePath())
                      .mid(logged)
                      .count("Killed process (" + ChessPath.toUtf8() + ") for blacklisted '*Chess*'."),
                  c.step.kind == Step::Launch ? 3 : 2);

        // A child's own launch (an exec of the file again before its end), told afterwards, is
        // the run reported already.
        command->posts.clear();
        strategy.launchingApplication(withRun(chessLaunch(std::nullopt), 5050));
        EXPECT_TRUE(command->posts.isEmpty());
    }
}

// Under -verbose each launch says which entries it matched, or that none did; the rescan and a
// quiet agent say nothing of it.
TEST_F(Strategy, UnderVerboseEachLaunchSaysWhatItMatched)
{
    const QString checked =
        "Checked the launch of " + ChessPath + " (pid 42) against the restricted-software list: ";
    const struct {
        const char *name;
        QList<Entry> list;
        QString said;
    } cases[] = {
        {"no list", {}, checked + "no entry matches."},
        {"no entry matches", {{"7", "Go"}}, checked + "no entry matches."},
        {"two entries match, one exempts the user",
         {{"7", "Chess"}, {"8", "chess", true, true, false, {"alice"}}},
         checked + "it matches '*Chess*', 'chess' (its user is exempt)."},
    };
    const auto said = [&](EnforceRestrictionsAgentStrategy &strategy, const Step &step) {
        ::testing::internal::CaptureStdout();
        perform(strategy, step);
        return QString::fromStdString(::testing::internal::GetCapturedStdout())
            .split('\n')
            .filter("Checked the");
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        root.writeFile("var/lib/zuno/.blacklist.xml", listXml(c.list));
        EnforceRestrictionsAgentStrategy strategy({&table, &signal, &removal});
        strategy.setCommand(std::make_shared<testkit::RecordingCommand>());
        // The first setting holds for the process, as the command line's does.
        ZBCommand::resetGlobals();
        ZBCommand::setVerbose(false);
        EXPECT_EQ(said(strategy, {Step::Launch}), QStringList());
        ZBCommand::resetGlobals();
        ZBCommand::setVerbose(true);
        EXPECT_EQ(said(strategy, {Step::Launch}), QStringList{" verbose: " + c.said});
        EXPECT_EQ(said(strategy, {Step::Scan, {Chess}}), QStringList());
    }
}

// A list that cannot be read is said in the client log (and under -verbose) when it is read, at
// the start and at each re-read, never taken silently for one with nothing in it; an empty list
// that parses is quiet.
TEST_F(Strategy, AListThatCannotBeReadIsSaidAtTheStartAndAtEachReRead)
{
    const QByteArray said = "No software is restricted: the restricted-software list " +
                            QFile::encodeName(root.path()) + "/var/lib/zuno/.blacklist.xml ";
    const auto log = [] { return zuno::testing::readFile(ZBLogging::logFilePath()); };
    EnforceRestrictionsAgentStrategy strategy({&table, &signal, &removal});
    EXPECT_EQ(log().count(said + "does not exist."), 1) << log().constData();
    root.writeFile("var/lib/zuno/.blacklist.xml", "<ns2:list");
    strategy.manageFramework({});
    EXPECT_EQ(log().count(said + "does not parse: "), 1) << log().constData();
    root.writeFile("var/lib/zuno/.blacklist.xml", listXml({}));
    strategy.manageFramework({});
    EXPECT_EQ(log().count("No software is restricted"), 2) << log().constData();
}

} // namespace
