// The enforcement on the real kernel: children running copies of sleep under restricted
// names, the kernel's process table, the identity-checked kill and the no-follow removal.
// Every entry names its program by its absolute path in this test's temporary folder, so a
// run never touches programs of another run beside it.

#include "agent/EnforceRestrictionsAgentStrategy.h"
#include "agent/tests/AgentTestKit.h"
#include "agent/tests/RestrictionFakes.h"
#include "platform/ChildProcess.h"
#include "testing/Wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace zuno;
using namespace zuno::agent;

namespace {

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

} // namespace
