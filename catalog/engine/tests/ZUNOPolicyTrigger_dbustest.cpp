// A policy item run end to end: the catalog's daemon link, the daemon's stand-in and the
// user's fake agent on a private bus.

#include "catalog/engine/ZUNOPolicyTrigger.h"

#include "catalog/engine/ZUNOBinaryCommunication.h"
#include "catalog/engine/tests/ClientToolOverride.h"
#include "catalog/sdk/OvaneNotifications.h"
#include "core/ZUNOProgressUpdater.h"
#include "daemonlink/ZUNODaemonMessages.h"
#include "daemonlink/ZUNOLinkProtocol.h"
#include "daemonlink/ZUNONotificationCenter.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDatabase.h"
#include "testing/PrivateBus.h"
#include "testing/ScaledClock.h"
#include "testing/TempRoot.h"
#include "testing/Wait.h"
#include "testing/catalog/FakeAppServices.h"
#include "testing/daemon/FakeAgent.h"
#include "testing/daemon/FakeManagementDaemon.h"

#include <gtest/gtest.h>

namespace ovane {
namespace {

namespace dl = zuno::daemonlink;
using zuno::testing::FakeAgent;
using zuno::testing::FakeManagementDaemon;
using zuno::testing::waitUntil;

class PolicyRunTest : public zuno::testing::PrivateBusTest {
protected:
    void SetUp() override
    {
        PrivateBusTest::SetUp();
        dl::ZUNONotificationCenter::resetDefaultCenter();
        services.title = QStringLiteral("Catalog");
        daemon = std::make_unique<FakeManagementDaemon>();
        agent = std::make_unique<FakeAgent>(zuno::platform::currentUserName());
        ASSERT_TRUE(agent->registerWithDaemon());
        services.link = std::make_shared<ZUNOBinaryCommunication>();
        m_noticeToken = zuno::platform::NotificationCenter::defaultCenter().addObserver(
            PresentErrorDialogNotification, nullptr,
            [this](const zuno::platform::Notification &notification) {
                std::lock_guard lock(m_mutex);
                m_notices << notification.userInfo.value(NotificationObjectKey).toMap();
            });
    }
    void TearDown() override
    {
        if (item) {
            item->removeObservers();
            // Responses still on the item's worker hold it; it must end here, not on its worker.
            EXPECT_TRUE(waitUntil([this] { return item.use_count() == 1; }));
        }
        EXPECT_TRUE(waitUntil([this] { return services.link->requestsInFlight() == 0; }));
        services.link.reset();
        zuno::platform::NotificationCenter::defaultCenter().removeObserver(m_noticeToken);
        dl::ZUNONotificationCenter::resetDefaultCenter();
    }

    // Makes the item and follows its end as its queue row would.
    void makeItem(const QString &link = QStringLiteral("ovane://product=12"))
    {
        item = ZUNOPolicyTrigger::fromUrl(link);
        item->setName(QStringLiteral("Some Pkg"));
        item->setNotifyCompleted([this](const std::optional<zuno::ZUNOError> &error) {
            std::lock_guard lock(m_mutex);
            m_ends << error.value_or(zuno::ZUNOError());
        });
    }
    QList<zuno::ZUNOError> ends() const
    {
        std::lock_guard lock(m_mutex);
        return m_ends;
    }
    QList<QVariantMap> notices() const
    {
        std::lock_guard lock(m_mutex);
        return m_notices;
    }
    int policyRequests() const
    {
        int count = 0;
        for (const auto &post : daemon->posts(dl::DaemonRequestEventName))
            count += post.userInfo.value(dl::RequestTypeKey) == dl::TriggerPolicyRequest;
        return count;
    }
    QString policyKey() const
    {
        return FakeManagementDaemon::key(dl::PolicyEntity, dl::TriggerPolicyRequest);
    }

    zuno::testing::ScopedTempRoot root;
    zuno::testing::FakeAppServices services;
    std::unique_ptr<FakeManagementDaemon> daemon;
    std::unique_ptr<FakeAgent> agent;
    std::shared_ptr<ZUNOPolicyTrigger> item;

private:
    mutable std::mutex m_mutex;
    QList<zuno::ZUNOError> m_ends;
    QList<QVariantMap> m_notices;
    zuno::platform::NotificationCenter::Token m_noticeToken = 0;
};

TEST_F(PolicyRunTest, HappyPathShowsTranslatedStepsAndEndsWell)
{
    makeItem();
    item->run();
    ASSERT_TRUE(waitUntil([&] { return !ends().isEmpty(); }));
    EXPECT_EQ(ends().size(), 1);
    EXPECT_EQ(ends().first().code(), 0) << "ended with an error";
    EXPECT_FALSE(item->isExecuting());
    EXPECT_EQ(policyRequests(), 1);
    EXPECT_FALSE(services.requiresRestart());
    EXPECT_TRUE(waitUntil([&] {
        return services.toolbar.statusItem.labels().contains(QStringLiteral("Installed Some Pkg"));
    })) << services.toolbar.statusItem.labels().join(QStringLiteral(" | ")).toStdString();
    // Three steps: the model has three segments and moved at the markers of steps 2 and 3.
    const auto updater = item->progressUpdater();
    ASSERT_TRUE(updater);
    std::lock_guard lock(updater->monitor());
    EXPECT_EQ(updater->progressSegments().size(), 3u);
    EXPECT_EQ(updater->currentProgressSegmentIdx(), 2);
    EXPECT_EQ(item->parseErrorMessage(), QString());
}

TEST_F(PolicyRunTest, RestartTokenIsNotedAndTheLineStillTranslated)
{
    agent->setOutputChunks({QStringLiteral("Installing Big Update.pkg\n"),
                            QStringLiteral("Installing Big Update.pkg ZUNO_TOKEN_RESTART_REQUIRED\n")});
    makeItem();
    item->run();
    ASSERT_TRUE(waitUntil([&] { return !ends().isEmpty(); }));
    EXPECT_TRUE(services.requiresRestart());
    EXPECT_TRUE(waitUntil([&] {
        return services.toolbar.statusItem.labels().contains(
            QStringLiteral("Installing Big Update.pkg ZUNO_TOKEN_RESTART_REQUIRED..."));
    })) << services.toolbar.statusItem.labels().join(QStringLiteral(" | ")).toStdString();
}

TEST_F(PolicyRunTest, PolicyErrorRaisesOneNoticeAndLeavesTheFailureText)
{
    agent->setOutputChunks({QStringLiteral("Installing Some Pkg.pkg...\nError: the package is damaged\n"),
                            QStringLiteral("Submitting log to http://127.0.0.1/\n")});
    agent->setPolicyFails(true);
    makeItem();
    item->run();
    ASSERT_TRUE(waitUntil([&] { return !ends().isEmpty() && !notices().isEmpty(); }));
    EXPECT_EQ(notices().size(), 1);
    EXPECT_EQ(notices().first().value(QStringLiteral("heading")), QStringLiteral("Installation Failed"));
    // The words, then why: the text the row gives as its tool tip.
    EXPECT_EQ(notices().first().value(QStringLiteral("message")),
              QStringLiteral("Some Pkg could not be installed.\n\nError: the package is damaged"));
    // The row asks for the failure text once the item ended.
    EXPECT_EQ(item->parseErrorMessage(), QStringLiteral("Error: the package is damaged"));
    EXPECT_FALSE(item->isExecuting());
}

TEST_F(PolicyRunTest, APolicyErrorBeforeStartedEndsTheItemWithTheErrorsText)
{
    // The agent's answers when the client tool cannot be started: no "Started", no output.
    const QString why = QStringLiteral("execve /usr/local/zuno/bin/zuno: No such file or directory");
    daemon->script(
        policyKey(),
        {{dl::MessageReceivedResponse, {}, 0},
         {dl::PolicyErrorResponse,
          {{dl::ErrorKey, QVariant::fromValue(zuno::ZUNOError::withMessage(dl::TaskErrorsDomain, -1, why))}},
          0}});
    makeItem();
    item->run();
    ASSERT_TRUE(waitUntil([&] { return !ends().isEmpty() && !notices().isEmpty(); }));
    EXPECT_EQ(notices().size(), 1);
    EXPECT_EQ(notices().first().value(QStringLiteral("message")),
              QStringLiteral("Some Pkg could not be installed.\n\n") + why);
    EXPECT_EQ(item->parseErrorMessage(), why) << "the row reads the run as failed, and why";
    EXPECT_FALSE(item->isExecuting());
    EXPECT_FALSE(item->feedbackTimerRunning());
    // The registration ends right after the end is told.
    EXPECT_TRUE(waitUntil([&] { return !item->isRegistered(); }));
    EXPECT_EQ(ends().size(), 1);
}

// The response timer's periods run ten times faster here.
constexpr qint64 SpeedUp = 10;
// Where no answer ever comes, no answer races the timer: a hundred times faster.
constexpr qint64 SilentSpeedUp = 100;

TEST_F(PolicyRunTest, NoAnswerEndsWithErrorTwentyAfterOneRetry)
{
    zuno::testing::ScaledClock clock(SilentSpeedUp);
    daemon->silent(policyKey());
    for (const bool toolPresent : {true, false}) {
        SCOPED_TRACE(toolPresent ? "client tool present" : "client tool missing");
        const ClientToolOverride tool(root, toolPresent);
        const int before = policyRequests();
        const int endsBefore = ends().size();
        makeItem();
        item->run();
        ASSERT_TRUE(waitUntil([&] { return ends().size() == endsBefore + 1; }));
        // The request goes out on a thread of its own, so it may arrive after the end.
        EXPECT_TRUE(waitUntil([&] { return policyRequests() == before + 2; }));
        EXPECT_EQ(ends().last().code(), ItemTimeoutErrorCode);
        EXPECT_EQ(ends().last().localizedDescription(),
                  toolPresent
                      ? QStringLiteral("The request got no answer. Quit Catalog, open it again and retry.")
                      : QStringLiteral("This computer is not managed."));
        EXPECT_TRUE(item->isRegistered());
        EXPECT_FALSE(item->feedbackTimerRunning());
        item->removeObservers();
    }
}

TEST_F(PolicyRunTest, SecondRequestIsAnsweredAfterASilentFirst)
{
    zuno::testing::ScaledClock clock(SpeedUp);
    daemon->silentFirst(policyKey(), 1);
    makeItem();
    item->run();
    ASSERT_TRUE(waitUntil([&] { return !ends().isEmpty(); }));
    EXPECT_EQ(ends().first().code(), 0);
    EXPECT_EQ(policyRequests(), 2);
    EXPECT_EQ(agent->actedOn().size(), 1);
    EXPECT_FALSE(item->feedbackTimerRunning());
}

} // namespace
} // namespace ovane
