#include "agent/PolicyRun.h"
#include "agent/tests/AgentTestKit.h"
#include "daemonlink/ZUNODaemonMessages.h"
#include "testing/CallsFromOtherThreads.h"
#include "testing/FakeClientTool.h"
#include "testing/TempRoot.h"
#include "testing/Wait.h"

#include <QFile>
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
using zuno::testing::FakeClientTool;
namespace dl = zuno::daemonlink;

void ignoreAnswer(const QVariantMap &) {}

class PolicyRunTest : public zuno::agent::testkit::AgentTest {
protected:
    static QVariantMap policyRequest()
    {
        return dl::ZUNODaemonMessages::request(dl::PolicyEntity, 12, dl::TriggerPolicyRequest);
    }
    static QString clientLog()
    {
        return QString::fromUtf8(zuno::testing::readFile(zuno::agent::ZBLogging::logFilePath()));
    }
};

// A failed run's client-log line gives the reason the catalog's row gives as its tool tip.
TEST_F(PolicyRunTest, AFailedRunLogsWhyAsTheCatalogsRowSaysIt)
{
    struct Case {
        const char *name;
        QList<FakeClientTool::Chunk> output;
        int status;
        QString logged; // null: no line
    };
    const Case cases[] = {
        {"the tool's last words, not its log submission",
         {{"Installing Foo.pkg...\nError: The package could not be installed.\n"},
          {"Submitting log to https://vrq.example/\n", true}},
         1,
         "Policy id 12 failed: Error: The package could not be installed."},
        {"no words: the exit status",
         {},
         3,
         "Policy id 12 failed: " + zuno::ZUNOError(dl::TaskErrorsDomain, 3).localizedDescription()},
        {"a good run", {{"Done.\n"}}, 0, QString()},
    };
    const FakeClientTool tool;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype before = clientLog().size();
        tool.setPolicyOutput(c.output, 0, c.status);
        PolicyRun(policyRequest(), ignoreAnswer, nullptr).run();
        const QString logged = clientLog().mid(before);
        const QStringList failures = logged.split('\n').filter("Policy id 12 failed");
        EXPECT_EQ(failures.size(), c.logged.isNull() ? 0 : 1) << logged.toStdString();
        if (!c.logged.isNull() && !failures.isEmpty()) {
            EXPECT_TRUE(failures.first().endsWith(c.logged)) << failures.first().toStdString();
        }
    }

    QFile::remove(tool.path());
    const qsizetype before = clientLog().size();
    PolicyRun(policyRequest(), ignoreAnswer, nullptr).run();
    EXPECT_TRUE(clientLog().mid(before).contains(
        "Policy id 12 failed: The program is not installed: /usr/local/zuno/bin/zuno\n"))
        << "a tool that is not installed: why it could not start\n"
        << clientLog().mid(before).toStdString();
}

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
