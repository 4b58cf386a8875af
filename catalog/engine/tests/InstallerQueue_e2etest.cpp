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
        dl::ZUNONotificationCenter::resetDefaultCenter();
        services.title = QStringLiteral("Ovane");
        daemon = std::make_unique<FakeManagementDaemon>();
        agent = std::make_unique<FakeAgent>(zuno::platform::currentUserName());
        ASSERT_TRUE(agent->registerWithDaemon());
        services.link = std::make_shared<ZUNOBinaryCommunication>();
        queue = InstallerQueueDelegate::create();
    }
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
    }

    InstallerQueue::Row row(int index) const { return queue->plugin()->processes().value(index); }
    bool reads(int index, const char *outcome) const
    {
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
    EXPECT_FALSE(policy->progressUpdater()->isStarted()) << "stopped after the zoom";
    ASSERT_TRUE(waitUntil([&] { return services.mainPlugin->reloads >= 1; }));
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
    ASSERT_TRUE(waitUntil([&] { return running->isExecuting(); }));

    row(0)->safeKill();
    auto *panel = services.dialog_panel();
    ASSERT_TRUE(panel->isActive());
    panel->canelButton()->click(); // "Yes"

    ASSERT_TRUE(reads(0, "PROCESS_CANCELLED"));
    ASSERT_TRUE(waitUntil([&] { return !agentRequests(dl::KillRequest).isEmpty(); }));
    EXPECT_EQ(agentRequests(dl::KillRequest).first().value(dl::ProcessIdKey),
              qlonglong(FakeAgent::PolicyProcessId));
    agent->setChunkDelayMs(0); // the next run need not be slow
    ASSERT_TRUE(waitUntil([&] { return agentRequests(dl::TriggerPolicyRequest).size() == 2; }))
        << "the next row starts";
    ASSERT_TRUE(reads(1, "PROCESS_SUCCEEDED"));
}

TEST_F(QueueEndToEnd, CancellingAPendingItemLeavesTheRunningPolicyAlone)
{
    // Slow output keeps the policy running while the pending row is cancelled.
    agent->setChunkDelayMs(300);
    auto log = std::make_shared<ItemLog>();
    const auto pending = std::make_shared<FakeQueueItem>(7, log, QStringLiteral("Configuration Profile"));
    pending->onRun = [](FakeQueueItem &self) { self.turnPending(); };
    const auto policy = ZUNOPolicyTrigger::fromUrl(QStringLiteral("ovane://product=12"));
    queue->addProcess(pending);
    queue->addProcess(policy);
    ASSERT_TRUE(waitUntil([&] { return policy->isExecuting(); }));

    row(0)->safeKill();
    ASSERT_TRUE(reads(0, "PROCESS_CANCELLED"));
    agent->setChunkDelayMs(0); // the rest of the run need not be slow
    EXPECT_FALSE(services.dialog_panel()->isActive()) << "no question for a pending row";
    ASSERT_TRUE(reads(1, "PROCESS_SUCCEEDED")) << "the policy reaches Finished";
    EXPECT_TRUE(agentRequests(dl::KillRequest).isEmpty());
    EXPECT_FALSE(agent->answers().isEmpty());
    EXPECT_EQ(agent->answers().last().value(dl::ResponseTypeKey), dl::FinishedResponse);
}

TEST_F(QueueEndToEnd, TwoItemsAskingForInventoryLeadToOneRequest)
{
    queue->addProcess(ZUNOPolicyTrigger::fromUrl(QStringLiteral("ovane://product=12&kesmar=yes")));
    queue->addProcess(ZUNOPolicyTrigger::fromUrl(QStringLiteral("ovane://product=13&kesmar=yes")));
    ASSERT_TRUE(reads(1, "PROCESS_SUCCEEDED"));
    ASSERT_TRUE(waitUntil([&] { return !daemonRequests(dl::KesmarRequest).isEmpty(); }));
    waitUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(daemonRequests(dl::KesmarRequest).size(), 1);
}

} // namespace
} // namespace ovane::testing
