#include "agent/PolicyRun.h"
#include "agent/tests/AgentTestKit.h"
#include "daemonlink/ZUNODaemonMessages.h"
#include "testing/CallsFromOtherThreads.h"
#include "testing/TempRoot.h"
#include "testing/Wait.h"

#include <atomic>
#include <gtest/gtest.h>

using zuno::agent::PolicyRun;

TEST(PolicyRun, TheServersUserNameBecomesAnArgumentOnlyAsAPlainName)
{
    const struct {
        QString server;
        QString argument;
    } cases[] = {
        {"user1", "user1"},
        {"user1\n", "user1"},
        {" first.last_2@corp-example.com ", "first.last_2@corp-example.com"},
        {"-target", ""},
        {"--help", ""},
        {"a b", ""},
        {"user1\nuser2", ""},
        {"a;b", ""},
        {"", ""},
        {QString(), ""},
        {QString(256, 'a'), QString(256, 'a')},
        {QString(257, 'a'), ""},
    };
    for (const auto &c : cases) {
        const QString argument = PolicyRun::userArgument(c.server);
        EXPECT_EQ(argument, c.argument) << c.server.toStdString();
        EXPECT_FALSE(argument.isNull()) << "the argument after -username is always there";
    }
    EXPECT_EQ(PolicyRun::commandLine(12, "user1"),
              QStringList({"/usr/local/zuno/bin/zuno", "policy", "-id", "12", "-showSteps", "-username",
                           "user1", "-ovaneOnly", "-forceNoKesmar"}));
}

namespace {

using zuno::agent::PolicyQueue;
namespace dl = zuno::daemonlink;

void ignoreAnswer(const QVariantMap &) {}

class PolicyRunTest : public zuno::agent::testkit::AgentTest {
protected:
    static QVariantMap policyRequest()
    {
        return dl::ZUNODaemonMessages::request(dl::PolicyEntity, 12, dl::TriggerPolicyRequest);
    }
};

// A run that has ended goes with the queue's lock let go: what it held may reach the queue as
// it goes, here from another thread as an object that waits for its worker would.
TEST_F(PolicyRunTest, AnEndedRunIsLetGoAfterTheQueuesLock)
{
    PolicyQueue queue;
    zuno::testing::CallsFromOtherThreads calls;
    std::atomic<bool> gone{false};
    auto run = std::make_shared<PolicyRun>(policyRequest(), ignoreAnswer, nullptr);
    run->setOnFinished([atItsEnd = std::shared_ptr<void>(nullptr, [&](void *) {
                            calls.callWithin([&] { queue.kill(0); });
                            gone = true;
                        })] {});
    queue.enqueue(std::move(run));
    ASSERT_TRUE(zuno::testing::waitUntil([&] { return gone.load(); }));
    EXPECT_EQ(calls.made(), 1);
    EXPECT_EQ(calls.late(), 0) << "the queue's lock was held while the run went";
}

} // namespace
