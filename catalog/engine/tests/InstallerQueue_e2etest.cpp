#include "catalog/engine/ConfigProfile.h"
#include "catalog/engine/InstallerQueue.h"
#include "catalog/engine/InstallerQueueDelegate.h"
#include "catalog/engine/InstallerQueueProcessBinder.h"
#include "catalog/engine/ZUNOBinaryCommunication.h"
#include "catalog/engine/ZUNOPolicyTrigger.h"
#include "catalog/engine/tests/FakeQueueItem.h"
#include "catalog/sdk/AppServices.h"
#include "catalog/sdk/DialogPanelController.h"
#include "catalog/sdk/LocalizedStrings.h"
#include "daemonlink/ZUNODaemonMessages.h"
#include "daemonlink/ZUNONotificationCenter.h"
#include "platform/UserDatabase.h"
#include "testing/PrivateBus.h"
#include "testing/TempRoot.h"
#include "testing/Wait.h"
#include "testing/catalog/FakeAppServices.h"
#include "testing/daemon/FakeAgent.h"
#include "testing/daemon/FakeManagementDaemon.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace ovane::testing {
namespace {

namespace dl = zuno::daemonlink;
using zuno::testing::FakeAgent;
using zuno::testing::FakeManagementDaemon;
using zuno::testing::waitUntil;

// The queue with real policy items, the daemon's stand-in and the user's fake agent.
class QueueEndToEnd : public zuno::testing::PrivateBusTest {
protected:
    void SetUp() override
    {
        PrivateBusTest::SetUp();
        // Done before the daemon, agent and link are made, so that none of them starts on a centre
        // kept from an earlier test.
        dl::ZUNONotificationCenter::resetDefaultCenter();
        services.title = QStringLiteral("Ovane");
        daemon = std::make_unique<FakeManagementDaemon>();
        agent = std::make_unique<FakeAgent>(zuno::platform::currentUserName());
        ASSERT_TRUE(agent->registerWithDaemon());
        services.link = std::make_shared<ZUNOBinaryCommunication>();
        queue = InstallerQueueDelegate::create();
    }
    // Works back from the user of the link to what serves it: the queue goes first, then the
    // requests still under way are waited out while daemon and agent can answer them, and only
    // then do the link and its two ends go.
    void TearDown() override
    {
        if (services.dialog_panel()->isActive())
            services.dialog_panel()->hide();
        queue.reset();
        EXPECT_TRUE(waitUntil([this] { return services.link->requestsInFlight() == 0; }));
        services.link.reset();
        agent.reset();
        daemon.reset();
        dl::ZUNONotificationCenter::resetDefaultCenter();
        // The last handles of the rows and items go on the main thread; they end their
        // workers, which must happen while the application lives.
        QCoreApplication::sendPostedEvents();
    }

    InstallerQueue::Row row(int index) const { return queue->plugin()->processes().value(index); }
    bool reads(int index, const char *outcome) const
    {
        // The outcome stands last in the row's text, after a comma, so only the ending is
        // compared. The row is fetched again on each poll.
        const QString ending = QStringLiteral(", ") + localizedString(QString::fromLatin1(outcome));
        return waitUntil([&] { return row(index)->statusLabelView()->text().endsWith(ending); },
                         std::chrono::seconds(10));
    }
    // What the agent was asked, by RequestType.
    QList<QVariantMap> agentRequests(const QString &type) const
    {
        QList<QVariantMap> found;
        for (const auto &request : agent->requests()) {
            if (request.value(dl::RequestTypeKey) == type)
                found << request;
        }
        return found;
    }
    // Looks at what reached the daemon, where agentRequests looks at what the user's agent was
    // asked.
    QList<zuno::testing::RecordedPost> daemonRequests(const QString &type) const
    {
        QList<zuno::testing::RecordedPost> found;
        for (const auto &post : daemon->posts(dl::DaemonRequestEventName)) {
            if (post.userInfo.value(dl::RequestTypeKey) == type)
                found << post;
        }
        return found;
    }

    zuno::testing::ScopedTempRoot root;
    zuno::testing::FakeAppServices services;
    std::unique_ptr<FakeManagementDaemon> daemon;
    std::unique_ptr<FakeAgent> agent;
    std::shared_ptr<InstallerQueueDelegate> queue;
};

TEST_F(QueueEndToEnd, APolicyRunsThroughTheQueueAndReadsSucceededAfterTheZoom)
{
    const auto policy = ZUNOPolicyTrigger::fromUrl(QStringLiteral("ovane://product=12"));
    queue->addProcess(policy);
    ASSERT_TRUE(reads(0, "PROCESS_SUCCEEDED"));
    EXPECT_TRUE(row(0)->hasFinished());
    EXPECT_FALSE(row(0)->error().has_value());
    // The zoom's end shows the outcome, then stops the updater on its own thread.
    EXPECT_TRUE(waitUntil([&] { return !policy->progressUpdater()->isStarted(); }))
        << "stopped after the zoom";
    ASSERT_TRUE(waitUntil([&] { return services.mainPlugin->reloads >= 1; }));
    // A condition that never holds makes this a plain pause of 200 ms, and its result is dropped
    // on purpose. A second reload would come after the first, so checking the count at once could
    // miss it.
    waitUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(services.mainPlugin->reloads, 1) << "the page's item list reloads once";
}

TEST_F(QueueEndToEnd, CancellingARunningPolicyStopsItsRunAndStartsTheNext)
{
    // Slow output keeps the first run going until it is cancelled.
    agent->setChunkDelayMs(400);
    const auto running = ZUNOPolicyTrigger::fromUrl(QStringLiteral("ovane://product=12"));
    const auto next = ZUNOPolicyTrigger::fromUrl(QStringLiteral("ovane://product=13"));
    queue->addProcess(running);
    queue->addProcess(next);
    // The cancel must meet a run in progress: only then is the user asked and a kill request sent
    // to the agent. A pending row is cancelled without either.
    ASSERT_TRUE(waitUntil([&] { return running->isExecuting(); }));

    row(0)->safeKill();
    auto *panel = services.dialog_panel();
    ASSERT_TRUE(panel->isActive());
    panel->canelButton()->click(); // "Yes"

    ASSERT_TRUE(reads(0, "PROCESS_CANCELLED"));
    // The row can read cancelled before the request has crossed the bus, hence a wait of its own;
    // it also makes sure that first() below has an element.
    ASSERT_TRUE(waitUntil([&] { return !agentRequests(dl::KillRequest).isEmpty(); }));
    EXPECT_EQ(agentRequests(dl::KillRequest).first().value(dl::ProcessIdKey),
              qlonglong(FakeAgent::PolicyProcessId));
    agent->setChunkDelayMs(0); // the next run need not be slow
    // One trigger request per policy: the first came from product 12, so a second means that the
    // cancelled run has released the queue to product 13.
    ASSERT_TRUE(waitUntil([&] { return agentRequests(dl::TriggerPolicyRequest).size() == 2; }))
        << "the next row starts";
    ASSERT_TRUE(reads(1, "PROCESS_SUCCEEDED"));
}

TEST_F(QueueEndToEnd, APendingItemLetsTheNextStartAndItsCancelLeavesThatPolicyAlone)
{
    // Slow output keeps each policy running while the pending row before it is cancelled.
    agent->setChunkDelayMs(300);
    auto log = std::make_shared<ItemLog>();
    const auto fake = std::make_shared<FakeQueueItem>(7, log, QStringLiteral("Configuration Profile"));
    fake->onRun = [](FakeQueueItem &self) { self.turnPending(); };
    // A profile turns pending when the daemon reports the start of its work.
    const auto profile =
        ConfigProfile::fromUrl(QStringLiteral("ovane://showprofile?entity=configprofile&product=8"));
    daemon->script(
        FakeManagementDaemon::key(dl::ConfigProfileEntity, dl::ProcessProfileRequest),
        {{dl::MessageReceivedResponse, {}, 0}, {dl::StartedResponse, {{dl::ProcessIdKey, 77}}, 0}});
    // Counts the passes; each adds two rows, the pending item at 2 * index and its policy right
    // after. The fake item takes row 0 with product 12 in row 1, then the profile takes row 2 with
    // product 13 in row 3.
    int index = 0;
    for (const std::shared_ptr<OVDeployableObject> &pending :
         {std::shared_ptr<OVDeployableObject>(fake), std::shared_ptr<OVDeployableObject>(profile)}) {
        SCOPED_TRACE(pending->classDisplayName().toStdString());
        const auto policy = ZUNOPolicyTrigger::fromUrl(QStringLiteral("ovane://product=%1").arg(12 + index));
        queue->addProcess(pending);
        queue->addProcess(policy);
        // The policy must still be executing when the row before it is cancelled, otherwise the
        // test could not tell whether the cancel disturbs it.
        ASSERT_TRUE(waitUntil([&] { return policy->isExecuting(); })) << "the policy starts behind it";

        row(2 * index)->safeKill();
        ASSERT_TRUE(reads(2 * index, "PROCESS_CANCELLED"));
        agent->setChunkDelayMs(0); // the rest of the run need not be slow
        EXPECT_FALSE(services.dialog_panel()->isActive()) << "no question for a pending row";
        ASSERT_TRUE(reads(2 * index + 1, "PROCESS_SUCCEEDED")) << "the policy reaches Finished";
        // The agent's list covers the whole test, so on the second pass this also holds for the
        // first.
        EXPECT_TRUE(agentRequests(dl::KillRequest).isEmpty());
        ASSERT_FALSE(agent->answers().isEmpty());
        EXPECT_EQ(agent->answers().last().value(dl::ResponseTypeKey), dl::FinishedResponse);
        // Slow again for the next pass, whose policy would otherwise be over before its pending
        // row is cancelled.
        agent->setChunkDelayMs(300);
        ++index;
    }
}

TEST_F(QueueEndToEnd, APolicyWhoseRunCannotStartFailsAndTheQueueMovesOn)
{
    // The agent's answers when the client tool cannot be started: "MessageReceived", then
    // "PolicyError" without "Started".
    const QString why = QStringLiteral("execve /usr/local/zuno/bin/zuno: No such file or directory");
    // The script is keyed to product 12, so the policy for product 13 keeps the usual answers and
    // can succeed after this one fails.
    daemon->script(
        FakeManagementDaemon::key(dl::PolicyEntity, dl::TriggerPolicyRequest, 12),
        {{dl::MessageReceivedResponse, {}, 0},
         {dl::PolicyErrorResponse,
          {{dl::ErrorKey, QVariant::fromValue(zuno::ZUNOError::withMessage(dl::TaskErrorsDomain, -1, why))}},
          0}});
    queue->addProcess(ZUNOPolicyTrigger::fromUrl(QStringLiteral("ovane://product=12")));
    queue->addProcess(ZUNOPolicyTrigger::fromUrl(QStringLiteral("ovane://product=13")));

    ASSERT_TRUE(reads(0, "PROCESS_FAILED"));
    ASSERT_TRUE(row(0)->error().has_value());
    EXPECT_EQ(row(0)->error()->localizedDescription(), why);
    EXPECT_EQ(row(0)->statusLabelView()->toolTip(), why) << "the row says why, as the user sees it";
    ASSERT_TRUE(reads(1, "PROCESS_SUCCEEDED")) << "the next item runs";
    // The count is of items still to be dealt with, not of rows: the failed item was still found
    // at row 0 after it ended, and the second kept index 1.
    EXPECT_TRUE(waitUntil([&] { return queue->count() == 0; })) << "the queue's count drops to none";
}

TEST_F(QueueEndToEnd, TwoItemsAskingForInventoryLeadToOneRequest)
{
    queue->addProcess(ZUNOPolicyTrigger::fromUrl(QStringLiteral("ovane://product=12&kesmar=yes")));
    queue->addProcess(ZUNOPolicyTrigger::fromUrl(QStringLiteral("ovane://product=13&kesmar=yes")));
    // Rows run in order, so once the second has succeeded both items have had their turn to ask
    // for inventory.
    ASSERT_TRUE(reads(1, "PROCESS_SUCCEEDED"));
    ASSERT_TRUE(waitUntil([&] { return !daemonRequests(dl::KesmarRequest).isEmpty(); }));
    // A fixed pause of 300 ms after the first request, giving a second one time to arrive before
    // the requests are counted.
    waitUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(daemonRequests(dl::KesmarRequest).size(), 1);
}

} // namespace
} // namespace ovane::testing
