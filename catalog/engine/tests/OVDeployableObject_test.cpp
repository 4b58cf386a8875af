#include "catalog/engine/OVDeployableObject.h"

#include "catalog/app/OvaneNotifications.h"
#include "catalog/engine/daemonlink/ZUNODaemonMessages.h"
#include "catalog/engine/tests/ClientToolOverride.h"
#include "testing/FakeAppServices.h"
#include "testing/ManualClock.h"
#include "testing/TempRoot.h"
#include "testing/Wait.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace ovane {
namespace {

namespace dl = zuno::daemonlink;
namespace Messages = dl::ZUNODaemonMessages;

// An item that records which handler ran.
class RecordingItem : public OVDeployableObject {
public:
    explicit RecordingItem(int maxRetries = 0)
    {
        setEntityType(dl::PolicyEntity);
        setRequestType(dl::TriggerPolicyRequest);
        setEntityId(12);
        setMaxRunRetries(maxRetries);
    }
    void run() override
    {
        ++runs;
        startFeedbackTimer();
    }
    void markExecuting(bool executing) { setExecuting(executing); }

    QStringList calls() const
    {
        std::lock_guard lock(m_callsMutex);
        return m_calls;
    }

    std::atomic<int> runs{0};

protected:
    void messageReceived() override
    {
        record(QStringLiteral("messageReceived"));
        OVDeployableObject::messageReceived();
    }
    void started(const QVariantMap &) override { record(QStringLiteral("started")); }
    void outputData(const QVariantMap &) override { record(QStringLiteral("outputData")); }
    void finished() override { record(QStringLiteral("finished")); }
    void finishedAfterCancel() override { record(QStringLiteral("finishedAfterCancel")); }
    void handleError(const zuno::ZUNOError &) override { record(QStringLiteral("handleError")); }
    void handlePolicyError(const zuno::ZUNOError &) override { record(QStringLiteral("handlePolicyError")); }

private:
    void record(const QString &call)
    {
        std::lock_guard lock(m_callsMutex);
        m_calls << call;
    }

    mutable std::mutex m_callsMutex;
    QStringList m_calls;
};

QVariantMap response(qint64 entityId, const QString &type, const QVariantMap &keys = {})
{
    return Messages::responseTo(Messages::request(dl::PolicyEntity, entityId, dl::TriggerPolicyRequest), type,
                                keys);
}

TEST(OVDeployableObject, DispatchesResponsesByStateAndEntity)
{
    struct Case {
        bool executing;
        qint64 entityId;
        QString type;
        QString expected; // empty: no handler
    };
    const Case cases[] = {
        // Before "Started" only these two reach the item...
        {false, 12, dl::MessageReceivedResponse, QStringLiteral("messageReceived")},
        {false, 12, dl::StartedResponse, QStringLiteral("started")},
        {false, 12, dl::OutputDataResponse, {}},
        {false, 12, dl::ErrorResponse, {}},
        // ...and every "Finished", whoever's it is.
        {false, 99, dl::FinishedResponse, QStringLiteral("finishedAfterCancel")},
        {false, 99, dl::StartedResponse, {}},
        {true, 12, dl::OutputDataResponse, QStringLiteral("outputData")},
        {true, 12, dl::FinishedResponse, QStringLiteral("finished")},
        {true, 12, dl::PolicyErrorResponse, QStringLiteral("handlePolicyError")},
        {true, 99, dl::FinishedResponse, {}},
        {true, 12, QStringLiteral("Unknown"), {}},
    };
    for (const Case &c : cases) {
        RecordingItem item;
        item.markExecuting(c.executing);
        item.zunoDaemonResponse(response(c.entityId, c.type));
        EXPECT_EQ(item.calls(), c.expected.isEmpty() ? QStringList() : QStringList{c.expected})
            << qPrintable(c.type) << " executing " << c.executing << " id " << c.entityId;
    }
}

TEST(OVDeployableObject, KeepsTheErrorResponsesDetails)
{
    RecordingItem item;
    item.markExecuting(true);
    item.zunoDaemonResponse(response(12, dl::ErrorResponse,
                                     {{dl::ErrorMsgKey, QStringLiteral("no")},
                                      {dl::ErrorCodeKey, QStringLiteral("4004")},
                                      {dl::RedirectURLKey, QStringLiteral("https://vpp.example/")}}));
    EXPECT_EQ(item.calls(), QStringList{QStringLiteral("handleError")});
    EXPECT_EQ(item.errorMsg(), QStringLiteral("no"));
    EXPECT_EQ(item.errorCode(), 4004);
    EXPECT_EQ(item.redirectURL(), QStringLiteral("https://vpp.example/"));

    item.zunoDaemonResponse(response(12, dl::ErrorResponse));
    EXPECT_EQ(item.errorCode(), 0);
}

struct TimeoutFixture : ::testing::Test {
    zuno::testing::ScopedTempRoot root;
    zuno::testing::ManualClock clock;
    zuno::testing::FakeAppServices services;
};

TEST_F(TimeoutFixture, RetriesThenEndsWithErrorTwentyNamingTheCause)
{
    services.title = QStringLiteral("Catalog");
    for (const bool toolPresent : {false, true}) {
        const ClientToolOverride tool(root, toolPresent);
        auto item = std::make_shared<RecordingItem>(1);
        std::optional<zuno::ZUNOError> ended;
        item->setNotifyCompleted(
            [&](const std::optional<zuno::ZUNOError> &error) { ended = error.value_or(zuno::ZUNOError()); });
        item->run();
        clock.advance(10'000);
        ASSERT_TRUE(zuno::testing::waitUntil([&] { return item->runs == 2; }));
        EXPECT_FALSE(ended);
        clock.advance(10'000);
        ASSERT_TRUE(zuno::testing::waitUntil([&] { return ended.has_value(); }));
        EXPECT_EQ(ended->code(), ItemTimeoutErrorCode);
        EXPECT_EQ(ended->domain(), ItemErrorDomain);
        const QString expected = toolPresent ? QStringLiteral("Quit Catalog") : QStringLiteral("not managed");
        EXPECT_TRUE(ended->localizedDescription().contains(expected))
            << qPrintable(ended->localizedDescription());
        EXPECT_EQ(item->runs, 2);
        EXPECT_FALSE(item->feedbackTimerRunning());
    }
}

TEST_F(TimeoutFixture, MessageReceivedStopsTheCountForGood)
{
    auto item = std::make_shared<RecordingItem>(1);
    bool ended = false;
    item->setNotifyCompleted([&](const std::optional<zuno::ZUNOError> &) { ended = true; });
    item->run();
    clock.advance(5'000);
    item->zunoDaemonResponse(response(12, dl::MessageReceivedResponse));
    clock.advance(600'000);
    QCoreApplication::processEvents();
    EXPECT_FALSE(ended);
    EXPECT_EQ(item->runs, 1);
}

TEST_F(TimeoutFixture, RegistersOnceAndHandlesEachResponseOnce)
{
    auto item = std::make_shared<RecordingItem>();
    item->registerForDaemonResponses();
    item->registerForDaemonResponses();
    auto &center = zuno::platform::NotificationCenter::defaultCenter();
    center.post(DaemonMessageNotification, nullptr, response(12, dl::StartedResponse));
    // The worker is serial: once the second response is handled, a double delivery of the
    // first would have shown.
    center.post(DaemonMessageNotification, nullptr, response(99, dl::FinishedResponse));
    ASSERT_TRUE(zuno::testing::waitUntil(
        [&] { return item->calls().contains(QStringLiteral("finishedAfterCancel")); }));
    EXPECT_EQ(item->calls(), (QStringList{QStringLiteral("started"), QStringLiteral("finishedAfterCancel")}));
    item->removeObservers();
    EXPECT_FALSE(item->isRegistered());
}

} // namespace
} // namespace ovane
