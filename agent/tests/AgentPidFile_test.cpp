// The agent's pid file: where it lives for root, what a read accepts, and that neither a read
// nor a write goes through a link.

#include "AgentTestKit.h"
#include "agent/AgentPidFile.h"
#include "platform/ChildProcess.h"
#include "platform/CurrentProcess.h"
#include "platform/PathMap.h"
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

namespace {

class PidFile : public testkit::AgentTest {};

TEST_F(PidFile, ReadsOnlyADecimalNumber)
{
    const AgentPidFile file(root.makePath("agent.pid"));
    EXPECT_FALSE(file.readPid()) << "missing";
    const struct {
        QByteArray text;
        std::optional<qint64> pid;
    } cases[] = {{"", std::nullopt},    {"abc", std::nullopt},
                 {"12a", std::nullopt}, {" 12", std::nullopt},
                 {"-12", std::nullopt}, {"0", std::nullopt},
                 {"4242", 4242},        {"99999999999999999999", std::nullopt},
                 {"4242\n", 4242},      {"4242\n\n", std::nullopt}};
    for (const auto &c : cases) {
        root.writeFile("agent.pid", c.text);
        EXPECT_EQ(file.readPid(), c.pid) << c.text.constData();
    }
}

TEST_F(PidFile, ALinkAtTheNameIsNeitherReadNorWrittenThrough)
{
    const QString target = root.writeFile("elsewhere", "4242");
    const QString path = root.makePath("agent.pid");
    ASSERT_TRUE(QFile::link(target, path));
    const AgentPidFile file(path);
    EXPECT_FALSE(file.readPid());
    ASSERT_TRUE(file.write(77));
    EXPECT_EQ(file.readText(), "77");
    QFile elsewhere(target);
    ASSERT_TRUE(elsewhere.open(QIODevice::ReadOnly));
    EXPECT_EQ(elsewhere.readAll(), "4242") << "the link's target is unchanged";
}

TEST_F(PidFile, TheEndRemovesOnlyAFileNamingItsOwnProcess)
{
    const QString path = root.makePath("agent.pid");
    const AgentPidFile file(path);
    ASSERT_TRUE(file.write(4242));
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

// An agent that took root as its user (set-uid, elevated) is the user's earlier agent only when
// root's own file names it: a file another user could have written names no process of root's.
TEST_F(PidFile, AnAgentWithRootsRightsIsTheUsersOnlyInRootsOwnFile)
{
    ZUNO_SKIP_UNLESS_ROOT("an agent with root's rights is a process of root's");
    // A copy of this process: this program, run by root.
    const pid_t agent = ::fork();
    if (agent == 0) {
        ::pause();
        ::_exit(0);
    }
    ASSERT_GT(agent, 0);
    const std::shared_ptr<void> end(nullptr, [&](void *) {
        ::kill(agent, SIGKILL);
        ::waitpid(agent, nullptr, 0);
    });
    const QString path = root.makePath("agent.pid");
    ASSERT_TRUE(AgentPidFile(path).write(agent));
    const uint user = zuno::testing::UnprivilegedId;
    EXPECT_EQ(AgentPidFile(path, true).agentOf(user), agent) << "root's own file";
    EXPECT_FALSE(AgentPidFile(path, false).agentOf(user).has_value()) << "a file of the user's";
    EXPECT_EQ(AgentPidFile(path, false).agentOf(0), agent) << "root's own agent";
}

} // namespace
