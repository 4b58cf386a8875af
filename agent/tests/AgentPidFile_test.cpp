// The agent's pid file: where it lives for root, what a read accepts, that neither a read nor a
// write goes through a link, and that it names one process: never a later one at its pid.

#include "AgentTestKit.h"
#include "agent/AgentPidFile.h"
#include "platform/ChildProcess.h"
#include "platform/CurrentProcess.h"
#include "platform/PathMap.h"
#include "platform/ProcessRights.h"
#include "testing/Unprivileged.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zuno;
using namespace zuno::agent;
using Record = AgentPidFile::Record;

namespace {

class PidFile : public testkit::AgentTest {};

QByteArray recordText(const Record &record)
{
    return QByteArray::number(record.pid) + ' ' + QByteArray::number(record.startTime) + ' ' +
           QByteArray::number(record.uid) + ' ' + record.boot + '\n';
}

// A copy of this process, as it runs now (this program, this user), that waits to be killed.
class Copy {
public:
    Copy() : m_pid(::fork())
    {
        if (m_pid == 0) {
            ::pause();
            ::_exit(0);
        }
        platform::ProcessSignal::system().identityOf(m_pid, m_identity);
    }
    ~Copy()
    {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    qint64 pid() const { return m_pid; }
    quint64 startTime() const { return m_identity.startTime; }
    bool runs() const { return ::waitpid(m_pid, nullptr, WNOHANG) == 0; }

private:
    pid_t m_pid;
    platform::ProcessIdentity m_identity;
};

TEST_F(PidFile, ReadsAWholeRecordOrAPidAlone)
{
    const AgentPidFile file(root.makePath("agent.pid"));
    EXPECT_FALSE(file.readPid()) << "missing";
    const Record record{4242, 987654, 1000, "0f3a-9b"};
    const struct {
        QByteArray text;
        std::optional<qint64> pid;
        std::optional<Record> record;
    } cases[] = {
        {"", std::nullopt, std::nullopt},
        {"abc", std::nullopt, std::nullopt},
        {"12a", std::nullopt, std::nullopt},
        {" 12", std::nullopt, std::nullopt},
        {"-12", std::nullopt, std::nullopt},
        {"0", std::nullopt, std::nullopt},
        {"99999999999999999999", std::nullopt, std::nullopt},
        {"4242\n\n", std::nullopt, std::nullopt},
        // What earlier versions wrote: a pid, but no record.
        {"4242", 4242, std::nullopt},
        {"4242\n", 4242, std::nullopt},
        {"4242 987654 1000 0f3a-9b", 4242, record},
        {"4242 987654 1000 0f3a-9b\n", 4242, record},
        {"4242 987654 1000", std::nullopt, std::nullopt},
        {"4242  987654 1000 0f3a-9b", std::nullopt, std::nullopt},
        {"4242 987654 1000 0f3a-9b x", std::nullopt, std::nullopt},
        {"4242 987654 4294967296 0f3a-9b", std::nullopt, std::nullopt},
        {"4242 987654 1000 0F3A-9B", std::nullopt, std::nullopt},
        {"0 987654 1000 0f3a-9b", std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        root.writeFile("agent.pid", c.text);
        EXPECT_EQ(file.readPid(), c.pid) << c.text.constData();
        EXPECT_EQ(file.readRecord(), c.record) << c.text.constData();
    }
}

TEST_F(PidFile, AWriteRecordsTheProcessItsUserAndTheBoot)
{
    const AgentPidFile file(root.makePath("agent.pid"));
    const qint64 own = platform::currentProcessId();
    platform::ProcessIdentity identity;
    ASSERT_TRUE(platform::ProcessSignal::system().identityOf(own, identity));
    ASSERT_TRUE(file.write(own));
    EXPECT_EQ(file.readRecord(),
              Record({own, identity.startTime, platform::startingUserId(), platform::bootIdentifier()}));
    EXPECT_FALSE(file.write(999999999)) << "no such process";
}

TEST_F(PidFile, ALinkAtTheNameIsNeitherReadNorWrittenThrough)
{
    const QString target = root.writeFile("elsewhere", "4242");
    const QString path = root.makePath("agent.pid");
    ASSERT_TRUE(QFile::link(target, path));
    const AgentPidFile file(path);
    EXPECT_FALSE(file.readPid());
    ASSERT_TRUE(file.write(platform::currentProcessId()));
    EXPECT_EQ(file.readPid(), platform::currentProcessId());
    QFile elsewhere(target);
    ASSERT_TRUE(elsewhere.open(QIODevice::ReadOnly));
    EXPECT_EQ(elsewhere.readAll(), "4242") << "the link's target is unchanged";
}

TEST_F(PidFile, TheEndRemovesOnlyAFileNamingItsOwnProcess)
{
    const QString path = root.makePath("agent.pid");
    const AgentPidFile file(path);
    root.writeFile("agent.pid", recordText({4242, 1, 0, "ab"}));
    EXPECT_FALSE(file.removeIfNaming(77));
    EXPECT_EQ(file.readPid(), 4242) << "another agent's file stays";
    EXPECT_TRUE(file.removeIfNaming(4242));
    EXPECT_FALSE(QFileInfo::exists(path));
    const QString target = root.writeFile("elsewhere", "77");
    ASSERT_TRUE(QFile::link(target, path));
    EXPECT_FALSE(file.removeIfNaming(77)) << "a link names nothing";
    EXPECT_TRUE(QFileInfo(path).isSymLink());
}

TEST_F(PidFile, RootsFolderMustBeRootsAlone)
{
    ZUNO_SKIP_UNLESS_ROOT("the pid files of root's agents");
    const QString folder = platform::mapPath("/Library/Application Support/ZUNO/bin");
    EXPECT_EQ(AgentPidFile::forUser("alice").path(), folder + "/alice.pid") << "made when missing";
    EXPECT_EQ(QFile::permissions(folder) & (QFileDevice::WriteGroup | QFileDevice::WriteOther), 0);
    EXPECT_TRUE(AgentPidFile::forUser("../alice").path().isNull()) << "a name that leaves the folder";
    QFile::setPermissions(folder, QFile::permissions(folder) | QFileDevice::WriteOther);
    EXPECT_TRUE(AgentPidFile::forUser("alice").path().isNull()) << "writable by others";
    QDir(folder).removeRecursively();
    ASSERT_TRUE(QFile::link(root.makePath("other"), folder));
    QDir().mkpath(root.makePath("other"));
    EXPECT_TRUE(AgentPidFile::forUser("alice").path().isNull()) << "a link";
}

TEST_F(PidFile, OnlyThisProgramRunByTheUserIsAnEarlierAgent)
{
    platform::ChildProcess sleeper;
    platform::ChildProcess::Options options;
    options.stdio = platform::ChildProcess::Stdio::Null;
    ASSERT_TRUE(sleeper.start("/bin/sleep", {"60"}, options));
    EXPECT_FALSE(AgentPidFile::isAgentOf(sleeper.pid(), platform::realUserId())) << "another program";
    EXPECT_FALSE(AgentPidFile::isAgentOf(platform::currentProcessId(), platform::realUserId())) << "itself";
    EXPECT_FALSE(AgentPidFile::isAgentOf(999999999, platform::realUserId())) << "no such process";
    sleeper.kill();
    sleeper.waitForExit();
}

// The process at the file's pid runs this program as the file's user (or, for root's own file,
// with root's rights, as every user's set-uid agent and root's own agent do): it is the agent the
// file names only when it is the very process that was named, never one that took the pid since.
TEST_F(PidFile, AStaleFileEndsNoLaterProcessAtItsPid)
{
    const Copy agent;
    ASSERT_GT(agent.startTime(), 0u);
    const bool asRoot = ::geteuid() == 0;
    // As root, the copy stands for another user's set-uid agent or root's own, named in root's
    // own file for the user nobody; otherwise for the user's own agent in the user's file.
    const uint user = asRoot ? uint(zuno::testing::UnprivilegedId) : platform::realUserId();
    const AgentPidFile file(root.makePath("agent.pid"), asRoot);
    const QByteArray boot = platform::bootIdentifier();
    ASSERT_FALSE(boot.isEmpty());
    const struct {
        const char *what;
        QByteArray text;
    } stale[] = {
        {"an earlier process at the pid", recordText({agent.pid(), agent.startTime() - 1, user, boot})},
        {"a later start at the pid", recordText({agent.pid(), agent.startTime() + 1, user, boot})},
        {"another boot", recordText({agent.pid(), agent.startTime(), user, "0000-feed"})},
        {"another user's record", recordText({agent.pid(), agent.startTime(), user + 1, boot})},
        {"a pid alone", QByteArray::number(agent.pid())},
    };
    for (const auto &c : stale) {
        SCOPED_TRACE(c.what);
        root.writeFile("agent.pid", c.text);
        EXPECT_FALSE(file.agentOf(user).has_value());
        file.endAgentOf(user);
        EXPECT_TRUE(agent.runs());
    }
    EXPECT_TRUE(zuno::testing::readFile(ZBLogging::logFilePath())
                    .contains("The pid file " + QFile::encodeName(file.path()) +
                              " names a process by its id alone, which may be any process by now: no "
                              "earlier agent is ended."));
    root.writeFile("agent.pid", recordText({agent.pid(), agent.startTime(), user, boot}));
    EXPECT_EQ(file.agentOf(user), agent.pid()) << "the process the file names";
}

// An agent that took root as its user (set-uid, elevated) is the user's earlier agent only when
// root's own file names it: a file another user could have written names no process of root's.
TEST_F(PidFile, AnAgentWithRootsRightsIsTheUsersOnlyInRootsOwnFile)
{
    ZUNO_SKIP_UNLESS_ROOT("an agent with root's rights is a process of root's");
    const Copy agent;
    const uint user = zuno::testing::UnprivilegedId;
    root.writeFile("agent.pid",
                   recordText({agent.pid(), agent.startTime(), user, platform::bootIdentifier()}));
    const QString path = root.makePath("agent.pid");
    EXPECT_EQ(AgentPidFile(path, true).agentOf(user), agent.pid()) << "root's own file";
    EXPECT_FALSE(AgentPidFile(path, false).agentOf(user).has_value()) << "a file of the user's";
    root.writeFile("agent.pid", recordText({agent.pid(), agent.startTime(), 0, platform::bootIdentifier()}));
    EXPECT_EQ(AgentPidFile(path, false).agentOf(0), agent.pid()) << "root's own agent";
}

} // namespace
