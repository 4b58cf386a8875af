#pragma once
// The built zunoAgent as root with a restricted application, for the tests of its launch check on
// the real kernel: what it needs of the machine and the agent itself.

#include "agent/tests/AgentHarness.h"
#include "agent/tests/RestrictionFakes.h"
#include "testing/ChildLines.h"
#include "testing/TempRoot.h"
#include "testing/Unprivileged.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <gtest/gtest.h>
#include <linux/connector.h>
#include <linux/netlink.h>
#include <linux/perf_event.h>
#include <memory>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace zuno::agent::testkit {

// Why a root agent cannot hear of every program started here: it listens to the kernel's process
// connector and reads the kernel's records of the execs (performance events). Empty when it can.
inline QString whyExecsCannotBeFollowed()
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

// The built agent as root (through a wrapper command when given), hearing of its user's
// applications from the kernel; its application "chess" (a copy of sleep that a desktop entry of
// the user's data folder names) is restricted by a killing entry, which is reported at every
// match.
class AgentWithRestrictedChess {
public:
    explicit AgentWithRestrictedChess(const QStringList &wrapper = {})
    {
        if (!harness.isReady())
            return;
        chess = harness.root().path() + QStringLiteral("/data/chess");
        QDir().mkpath(QFileInfo(chess).path());
        if (!QFile::copy(QStringLiteral("/bin/sleep"), chess))
            return;
        harness.root().writeFile("data/applications/chess.desktop",
                                 "[Desktop Entry]\nType=Application\nName=Chess\nExec=" + chess.toUtf8() +
                                     "\n");
        harness.environment().set("XDG_DATA_HOME", QFile::encodeName(harness.root().path() + "/data"));
        harness.root().writeFile("var/lib/zuno/.blacklist.xml", testkit::listXml({{"7", chess, true, true}}));
        agent = wrapper.isEmpty() ? harness.start()
                                  : std::make_unique<zuno::testing::ChildLines>(
                                        wrapper.first(),
                                        wrapper.mid(1) + QStringList{QStringLiteral(ZUNO_AGENT), "-verbose"});
        if (!harness.waitForReport("agentStart"))
            return;
        QString line;
        do {
            line = agent->nextLine(std::chrono::seconds(30));
        } while (!line.isNull() && !line.contains("Monitoring for events..."));
        listening = !line.isNull();
    }
    ~AgentWithRestrictedChess()
    {
        if (agent) {
            agent->terminate();
            agent->waitForExit(std::chrono::seconds(15));
        }
    }

    // The pids of the runs of chess that the agent reported as restricted.
    QSet<qint64> reported()
    {
        QSet<qint64> pids;
        for (const auto &post : harness.daemon().posts(testkit::EventPrefix + "blacklistEvent")) {
            if (post.userInfo.value("AppPath").toString() == chess)
                pids.insert(post.userInfo.value("ProcessID").toLongLong());
        }
        return pids;
    }
    QByteArray clientLog() const
    {
        return zuno::testing::readFile(harness.root().path() + "/var/log/zuno.log");
    }

    testkit::AgentHarness harness;
    QString chess;
    std::unique_ptr<zuno::testing::ChildLines> agent;
    bool listening = false;
};

// The launch check's tests on the real kernel: skipped where root cannot follow every exec.
class RestrictedLaunchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZUNO_SKIP_UNLESS_ROOT("the agent hears of every start only as root");
        if (const QString why = whyExecsCannotBeFollowed(); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
    }
    // Whether the agent came up and listens for the kernel's events, else what it lacked.
    static ::testing::AssertionResult listens(const AgentWithRestrictedChess &agent)
    {
        if (!agent.harness.isReady())
            return ::testing::AssertionFailure() << "dbus-daemon or python3-dbusmock missing";
        if (!agent.listening)
            return ::testing::AssertionFailure() << "the agent never listened for events";
        return ::testing::AssertionSuccess();
    }
};

} // namespace zuno::agent::testkit
