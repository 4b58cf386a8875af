#include "catalog/engine/ZUNOPolicyTrigger.h"

#include "catalog/engine/tests/ClientToolOverride.h"
#include "catalog/sdk/OvaneNotifications.h"
#include "core/ZUNOProgressUpdater.h"
#include "daemonlink/ZUNODaemonMessages.h"
#include "testing/TempRoot.h"
#include "testing/Wait.h"
#include "testing/catalog/FakeAppServices.h"
#include "testing/catalog/FakeInstallerQueue.h"

#include <gtest/gtest.h>

namespace ovane {
namespace {

namespace dl = zuno::daemonlink;
namespace Messages = dl::ZUNODaemonMessages;

TEST(ZUNOPolicyTrigger, ReadsItsKindFromTheLink)
{
    const auto policy = ZUNOPolicyTrigger::fromUrl(QStringLiteral("ovane://product=12&kesmar=Yes"));
    EXPECT_EQ(policy->entityId(), 12);
    EXPECT_EQ(policy->entityType(), dl::PolicyEntity);
    EXPECT_EQ(policy->requestType(), dl::TriggerPolicyRequest);
    EXPECT_EQ(policy->maxRunRetries(), 1);
    EXPECT_TRUE(policy->requiresKesmar());
    EXPECT_EQ(policy->numberOfSteps(), -1);

    const auto patch = ZUNOPolicyTrigger::fromUrl(QStringLiteral("ovane://product=3&entity=patchpolicy"));
    EXPECT_EQ(patch->entityType(), dl::PatchEntity);
    EXPECT_EQ(patch->requestType(), dl::ApplyPatchRequest);
    EXPECT_FALSE(patch->requiresKesmar());
}

// An item of another display type with the same id.
class ProfileLikeItem : public OVDeployableObject {
public:
    explicit ProfileLikeItem(qint64 id) { setEntityId(id); }
    QString classDisplayName() const override { return QStringLiteral("Configuration Profile"); }
};

TEST(ZUNOPolicyTrigger, JoinsTheQueueUnlessAnUnfinishedItemOfItsKindIsThere)
{
    zuno::testing::FakeInstallerQueue queue;
    ZUNOPolicyTrigger::fromUrl(QStringLiteral("ovane://product=12"))->checkAndAddToQueue(queue);
    // The same policy again, and its patch policy (the same display type), wait for the first.
    ZUNOPolicyTrigger::fromUrl(QStringLiteral("ovane://product=12"))->checkAndAddToQueue(queue);
    ZUNOPolicyTrigger::fromUrl(QStringLiteral("ovane://product=12&entity=patchpolicy"))
        ->checkAndAddToQueue(queue);
    ASSERT_EQ(queue.rows().size(), 1);
    // Another display type with the same id, and another id, join.
    std::make_shared<ProfileLikeItem>(12)->checkAndAddToQueue(queue);
    ZUNOPolicyTrigger::fromUrl(QStringLiteral("ovane://product=13"))->checkAndAddToQueue(queue);
    ASSERT_EQ(queue.rows().size(), 3);
    // Once the first has ended, the policy may be asked for again.
    queue.row(0).item->complete();
    ZUNOPolicyTrigger::fromUrl(QStringLiteral("ovane://product=12"))->checkAndAddToQueue(queue);
    EXPECT_EQ(queue.rows().size(), 4);
}

// On the real clock: a manual one would be run on by the progress model's tick thread.
struct PolicyFixture : ::testing::Test {
    zuno::testing::ScopedTempRoot root;
    zuno::testing::FakeAppServices services;

    QVariantMap response(const ZUNOPolicyTrigger &item, const QString &type, const QVariantMap &keys = {})
    {
        return Messages::responseTo(Messages::request(item.entityType(), item.entityId(), item.requestType()),
                                    type, keys);
    }

    std::shared_ptr<ZUNOPolicyTrigger> startedItem(const QString &link,
                                                   const QString &name = QStringLiteral("Office"))
    {
        auto item = ZUNOPolicyTrigger::fromUrl(link);
        item->setName(name);
        item->run();
        item->zunoDaemonResponse(response(*item, dl::StartedResponse, {{dl::ProcessIdKey, 4242}}));
        return item;
    }
};

TEST_F(PolicyFixture, TurnsOutputIntoStatusTextsStepsAndTheRestartFlag)
{
    const auto item = startedItem(QStringLiteral("ovane://product=12"));
    ASSERT_TRUE(item->isExecuting());
    // The second line is split across two chunks and so counts as two lines.
    item->zunoDaemonResponse(
        response(*item, dl::OutputDataResponse,
                 {{dl::DataKey, QStringLiteral(" \tInstalling Foo.pkg\n\n[STEP 3 of 5] Running scr")}}));
    item->zunoDaemonResponse(
        response(*item, dl::OutputDataResponse,
                 {{dl::DataKey, QStringLiteral("ipt x\nZUNO_TOKEN_RESTART_REQUIRED\n")}}));

    auto &statusItem = services.toolbar.statusItem;
    ASSERT_TRUE(zuno::testing::waitUntil([&] { return statusItem.labels().size() == 4; }));
    EXPECT_EQ(statusItem.labels(),
              (QStringList{QStringLiteral("Installing Foo.pkg..."), QString(), QString(), QString()}));
    EXPECT_TRUE(services.requiresRestart());
    EXPECT_EQ(item->numberOfSteps(), 5);
    const auto updater = item->progressUpdater();
    ASSERT_TRUE(updater);
    EXPECT_EQ(updater->progressSegments().size(), 5u);
    EXPECT_EQ(updater->currentProgressSegmentIdx(), 1);
    EXPECT_EQ(item->policyOutputData(), QStringLiteral(" \tInstalling Foo.pkg\n\n[STEP 3 of 5] Running scr") +
                                            QStringLiteral("ipt x\nZUNO_TOKEN_RESTART_REQUIRED\n"));
}

TEST_F(PolicyFixture, PatchPoliciesHaveOneSegmentAndNoStepMarkers)
{
    const auto item = startedItem(QStringLiteral("ovane://product=3&entity=patchpolicy"));
    item->zunoDaemonResponse(
        response(*item, dl::OutputDataResponse, {{dl::DataKey, QStringLiteral("[STEP 2 of 9]\n")}}));
    EXPECT_EQ(item->progressUpdater()->progressSegments().size(), 1u);
    EXPECT_EQ(item->numberOfSteps(), -1);
}

TEST_F(PolicyFixture, PolicyErrorShowsTheNoticeAndLeavesTheFailureText)
{
    const struct {
        const char *what;
        QString name;
        QString message;
    } cases[] = {
        {"a named item", QStringLiteral("Office"),
         QStringLiteral("Office could not be installed.\n\nError: disk full")},
        {"an item the server gave no name", QString(),
         QStringLiteral("This item could not be installed.\n\nError: disk full")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QVariantMap notice;
        const auto token = zuno::platform::NotificationCenter::defaultCenter().addObserver(
            PresentErrorDialogNotification, nullptr, [&](const zuno::platform::Notification &n) {
                notice = n.userInfo.value(NotificationObjectKey).toMap();
            });
        const auto item = startedItem(QStringLiteral("ovane://product=12"), c.name);
        std::optional<std::optional<zuno::ZUNOError>> ended;
        item->setNotifyCompleted([&](const std::optional<zuno::ZUNOError> &error) { ended = error; });
        item->zunoDaemonResponse(
            response(*item, dl::OutputDataResponse,
                     {{dl::DataKey, QStringLiteral("Installing x\nError: disk full\nSubmitting log\n")}}));
        item->zunoDaemonResponse(response(*item, dl::PolicyErrorResponse));
        zuno::platform::NotificationCenter::defaultCenter().removeObserver(token);

        ASSERT_TRUE(ended.has_value());
        EXPECT_FALSE(ended->has_value());
        EXPECT_EQ(notice.value(QStringLiteral("buttonTitle")), QStringLiteral("OK"));
        EXPECT_EQ(notice.value(QStringLiteral("hideOnClick")), QStringLiteral("NO"));
        EXPECT_EQ(item->parseErrorMessage(), QStringLiteral("Error: disk full"));
        EXPECT_EQ(notice.value(QStringLiteral("message")).toString(), c.message)
            << "the dialog names the item and gives the row's reason";
        EXPECT_FALSE(item->isRegistered());
    }
}

TEST_F(PolicyFixture, ErrorEndsWithCodeTwentyAndTheCause)
{
    for (const bool toolPresent : {false, true}) {
        const ClientToolOverride tool(root, toolPresent);
        const auto item = startedItem(QStringLiteral("ovane://product=12"));
        std::optional<zuno::ZUNOError> ended;
        item->setNotifyCompleted([&](const std::optional<zuno::ZUNOError> &error) { ended = error; });
        item->zunoDaemonResponse(
            response(*item, dl::ErrorResponse, {{dl::ErrorMsgKey, QStringLiteral("hidden")}}));
        ASSERT_TRUE(ended.has_value());
        EXPECT_EQ(ended->code(), ItemTimeoutErrorCode);
        EXPECT_EQ(ended->localizedDescription(), toolPresent
                                                     ? QStringLiteral("Wait a minute and try again.")
                                                     : QStringLiteral("This computer is not managed."));
    }
}

} // namespace
} // namespace ovane
