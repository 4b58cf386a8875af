// The enforcement on the real kernel: children running copies of sleep under restricted
// names, the kernel's process table, the identity-checked kill and the no-follow removal; and
// the built agent checking the launches of short runs. Every entry names its program by its
// absolute path in this test's temporary folder, so a run never touches programs of another
// run beside it.

#include "agent/EnforceRestrictionsAgentStrategy.h"
#include "agent/tests/AgentHarness.h"
#include "agent/tests/AgentTestKit.h"
#include "agent/tests/RestrictionFakes.h"
#include "platform/ChildProcess.h"
#include "testing/Wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <linux/connector.h>
#include <linux/netlink.h>
#include <linux/perf_event.h>
#include <memory>
#include <sys/socket.h>
#include <sys/syscall.h>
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

// Why a root agent cannot hear of every program started here: it listens to the kernel's process
// connector and reads the kernel's records of the execs (performance events). Empty when it can.
QString whyExecsCannotBeFollowed()
{
    const int socket = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_CONNECTOR);
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = CN_IDX_PROC;
    const bool bound =
        socket >= 0 && ::bind(socket, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
    if (socket >= 0)
        ::close(socket);
    if (!bound)
        return QStringLiteral("the process connector cannot be bound here");
    // Any event of the whole machine takes the same right.
    perf_event_attr attr{};
    attr.size = sizeof(attr);
    attr.type = PERF_TYPE_SOFTWARE;
    attr.config = PERF_COUNT_SW_DUMMY;
    const int ring = int(::syscall(SYS_perf_event_open, &attr, -1, 0, -1, PERF_FLAG_FD_CLOEXEC));
    if (ring < 0)
        return QStringLiteral("the kernel's exec records cannot be had here");
    ::close(ring);
    return QString();
}

// The built agent as root, hearing of its user's applications from the kernel while another
// process starts programs without pause (so it reads the kernel's events in batches): a
// restricted application that ran for 10 ms or 50 ms is reported every time, whether its check
// found it still running or not.
TEST(RestrictedLaunches, EveryShortRunIsReportedWhileProgramsStartWithoutPause)
{
    ZUNO_SKIP_UNLESS_ROOT("the agent hears of every start only as root");
    if (const QString why = whyExecsCannotBeFollowed(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    testkit::AgentHarness harness;
    ASSERT_TRUE(harness.isReady()) << "dbus-daemon or python3-dbusmock missing";
    // The application: a copy of sleep that a desktop entry of the user's data folder names.
    const QString chess = harness.root().path() + QStringLiteral("/data/chess");
    QDir().mkpath(QFileInfo(chess).path());
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), chess));
    harness.root().writeFile("data/applications/chess.desktop",
                             "[Desktop Entry]\nType=Application\nName=Chess\nExec=" + chess.toUtf8() + "\n");
    harness.environment().set("XDG_DATA_HOME", QFile::encodeName(harness.root().path() + "/data"));
    // A killing entry is reported at every match.
    harness.root().writeFile("var/lib/zuno/.blacklist.xml", testkit::listXml({{"7", chess, true, true}}));

    const std::unique_ptr<zuno::testing::ChildLines> agent = harness.start();
    ASSERT_TRUE(harness.waitForReport("agentStart"));
    QString line;
    do {
        line = agent->nextLine(std::chrono::seconds(30));
    } while (!line.isNull() && !line.contains("Monitoring for events..."));
    ASSERT_FALSE(line.isNull()) << "the agent never listened for events";

    platform::ChildProcess::Options quiet;
    quiet.stdio = platform::ChildProcess::Stdio::Null;
    platform::ChildProcess churn;
    ASSERT_TRUE(churn.start(QStringLiteral("/bin/sh"),
                            {QStringLiteral("-c"), QStringLiteral("while :; do /bin/true; done")}, quiet));
    // It ends with the test, however the test ends.
    const std::shared_ptr<void> stopChurn(nullptr, [&](void *) {
        churn.kill();
        churn.waitForExit();
    });
    QMap<qint64, QString> runs; // pid -> how long it ran
    for (const QString &seconds : {QStringLiteral("0.01"), QStringLiteral("0.05")}) {
        for (int run = 0; run < 20; ++run) {
            platform::ChildProcess child;
            ASSERT_TRUE(child.start(chess, {seconds}, quiet));
            runs.insert(child.pid(), seconds + " s");
            child.waitForExit();
        }
    }
    // The runs that no restriction report names, as "pid (how long it ran)".
    const auto unreported = [&] {
        QMap<qint64, QString> left = runs;
        for (const auto &post : harness.daemon().posts(testkit::EventPrefix + "blacklistEvent")) {
            if (post.userInfo.value("AppPath").toString() == chess)
                left.remove(post.userInfo.value("ProcessID").toLongLong());
        }
        QStringList named;
        for (auto it = left.cbegin(); it != left.cend(); ++it)
            named << QString("%1 (%2)").arg(it.key()).arg(it.value());
        return named;
    };
    EXPECT_TRUE(zuno::testing::waitUntil([&] { return unreported().isEmpty(); }, std::chrono::seconds(60)))
        << unreported().size() << " of " << runs.size()
        << " runs never reported: " << unreported().join(", ").toStdString();
    agent->terminate();
    agent->waitForExit(std::chrono::seconds(15));
}

} // namespace
