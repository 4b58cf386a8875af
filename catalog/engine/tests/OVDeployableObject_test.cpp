#include "catalog/engine/OVDeployableObject.h"

#include "catalog/engine/tests/ClientToolOverride.h"
#include "catalog/sdk/OvaneNotifications.h"
#include "daemonlink/ZUNODaemonMessages.h"
#include "platform/PropertyList.h"
#include "testing/FakeHttpServer.h"
#include "testing/FakeUrlOpener.h"
#include "testing/ManualClock.h"
#include "testing/TempRoot.h"
#include "testing/Wait.h"
#include "testing/catalog/FakeAppServices.h"

#include <QBuffer>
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
    void startMDMAction() override { ++mdmActions; }
    bool tenEightOrBelow() const override { return legacySystem; }

    QStringList calls() const
    {
        std::lock_guard lock(m_callsMutex);
        return m_calls;
    }

    std::atomic<int> runs{0};
    std::atomic<int> mdmActions{0};
    bool legacySystem = false;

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
    // Responses the item does not take are logged: in a root of the test's own, not the home.
    const zuno::testing::ScopedTempRoot root;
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
    const zuno::testing::ScopedTempRoot root;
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
    // The worker hands its last handle to the main thread; the item ends there.
    EXPECT_TRUE(zuno::testing::waitUntil([&] { return item.use_count() == 1; }));
}

// Fills the item's redirect link as an "Error" response does.
void giveRedirect(RecordingItem &item, const QString &link)
{
    item.markExecuting(true);
    item.zunoDaemonResponse(response(12, dl::ErrorResponse, {{dl::RedirectURLKey, link}}));
}

TEST_F(TimeoutFixture, PendingOnTheInvitationPageForgetsTheStatusItem)
{
    auto item = std::make_shared<RecordingItem>();
    int pendings = 0;
    item->setNotifyPending([&] { ++pendings; });
    item->updateItunesView(QStringLiteral("Installing"));
    item->restoreProgressBar();
    const QVariantMap restored = {{QStringLiteral("Message"), QStringLiteral("Installing")},
                                  {QStringLiteral("Percent"), -1.0}};
    auto &statusItem = services.toolbar.statusItem;
    ASSERT_TRUE(zuno::testing::waitUntil([&] { return statusItem.indicators().size() == 1; }));
    EXPECT_EQ(statusItem.indicators().first(), restored);

    giveRedirect(*item, QStringLiteral("https://vpp.example/invite"));
    item->processVpp();
    EXPECT_TRUE(item->waitingForVpp());
    EXPECT_EQ(pendings, 1);
    ASSERT_TRUE(zuno::testing::waitUntil([&] { return !services.mainPlugin->pages().isEmpty(); }));
    EXPECT_EQ(services.mainPlugin->pages(), QStringList{QStringLiteral("https://vpp.example/invite")});
    // While it waits the item shows nothing in the toolbar.
    item->restoreProgressBar();
    QCoreApplication::processEvents();
    EXPECT_EQ(statusItem.indicators().size(), 1);
    item->kill();
    EXPECT_FALSE(item->waitingForVpp());
}

TEST_F(TimeoutFixture, OlderSystemsOpenOnlyWebInvitationsInTheBrowserAndEnd)
{
    zuno::testing::FakeUrlOpener opener;
    struct Case {
        QString link;
        bool opened;
    };
    const Case cases[] = {
        {QStringLiteral("https://vpp.example/invite"), true},
        {QStringLiteral("http://vpp.example/invite"), true},
        {QStringLiteral("file:///Applications/Terminal.app?vpp.example"), false},
        {QStringLiteral("-a Terminal"), false},
    };
    for (const Case &c : cases) {
        auto item = std::make_shared<RecordingItem>();
        item->legacySystem = true;
        item->setName(QStringLiteral("Pages"));
        bool ended = false;
        item->setNotifyCompleted([&](const std::optional<zuno::ZUNOError> &error) { ended = !error; });
        const auto before = opener.opened().size();
        giveRedirect(*item, c.link);
        item->processVpp();
        EXPECT_EQ(opener.opened().size() - before, c.opened ? 1 : 0) << qPrintable(c.link);
        EXPECT_TRUE(ended) << qPrintable(c.link);
        EXPECT_EQ(item->errorMsg(), QStringLiteral("Pages could not be installed.")) << qPrintable(c.link);
        EXPECT_FALSE(item->waitingForVpp());
    }
}

TEST_F(TimeoutFixture, UserLevelMdmAnswers)
{
    auto item = std::make_shared<RecordingItem>();
    item->markExecuting(true);
    item->userLevelMdmInstallationCompleted();
    EXPECT_TRUE(item->userLevelMdmEnabled());
    EXPECT_EQ(item->mdmActions, 1);
    // An item that ended during the wait (its time-out, the user's stop) sends nothing.
    item->markExecuting(false);
    item->userLevelMdmInstallationCompleted();
    EXPECT_EQ(item->mdmActions, 1);

    QVariantMap notice;
    auto &center = zuno::platform::NotificationCenter::defaultCenter();
    const auto token = center.addObserver(PresentErrorDialogNotification, nullptr,
                                          [&](const zuno::platform::Notification &n) {
                                              notice = n.userInfo.value(NotificationObjectKey).toMap();
                                          });
    bool ended = false;
    item->setNotifyCompleted([&](const std::optional<zuno::ZUNOError> &error) { ended = !error; });
    item->userLevelMdmInstallationFailed(QStringLiteral("enrolment refused"));
    center.removeObserver(token);
    EXPECT_TRUE(ended);
    EXPECT_FALSE(item->userLevelMdmEnabled());
    EXPECT_EQ(item->errorMsg(), QStringLiteral("enrolment refused"));
    EXPECT_EQ(notice.value(QStringLiteral("heading")), QStringLiteral("Profile Installation Failed"));
    EXPECT_TRUE(
        notice.value(QStringLiteral("message")).toString().startsWith(QStringLiteral("This item could not")))
        << qPrintable(notice.value(QStringLiteral("message")).toString());
    EXPECT_EQ(notice.value(QStringLiteral("hideOnClick")), QStringLiteral("NO"));
}

QByteArray pngOf(const QSize &size)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

zuno::testing::FakeHttpServer::Reply reply(int status, const QByteArray &contentType, const QByteArray &body)
{
    zuno::testing::FakeHttpServer::Reply reply;
    reply.status = status;
    reply.contentType = contentType;
    reply.body = body;
    return reply;
}

// The item's resource on the fake server, fetched by the item's background task.
struct ResourceFixture : TimeoutFixture {
    ResourceFixture()
    {
        services.resourceURL = server.url(QStringLiteral("/ovane2/ovresource")).toString();
        services.images.insert(DefaultItemImageName, QImage(QSize(1, 1), QImage::Format_ARGB32));
        item->setName(QStringLiteral("Shown name"));
        item->setNotifyChange([this](OVDeployableObject &) { ++changes; });
        refreshToken = zuno::platform::NotificationCenter::defaultCenter().addObserver(
            TableRefreshNotification, nullptr,
            [this](const zuno::platform::Notification &) { ++tableRefreshes; });
    }
    ~ResourceFixture() override
    {
        zuno::platform::NotificationCenter::defaultCenter().removeObserver(refreshToken);
    }

    // Fetches in the background and waits until the fetch let go of the item.
    void fetch()
    {
        item->fetchImageAndNameInBackground();
        ASSERT_TRUE(zuno::testing::waitUntil([&] { return item.use_count() == 1; }));
    }

    const QString path = QStringLiteral("/ovane2/ovresource/policy/id/12");
    zuno::testing::FakeHttpServer server;
    std::shared_ptr<RecordingItem> item = std::make_shared<RecordingItem>();
    std::atomic<int> changes{0};
    std::atomic<int> tableRefreshes{0};
    zuno::platform::NotificationCenter::Token refreshToken = 0;
};

TEST_F(ResourceFixture, NameAndIconComeFromTheItemsResource)
{
    const QVariantMap resource = {{QStringLiteral("name"), QStringLiteral("Office")},
                                  {QStringLiteral("image"), pngOf(QSize(4, 3))},
                                  {QStringLiteral("category"), QStringLiteral("Productivity")}};
    server.setReply(path, reply(200, "text/xml", zuno::platform::propertyListToXml(resource)));
    fetch();
    EXPECT_EQ(server.requestCount(path), 1);
    EXPECT_EQ(item->name(), QStringLiteral("Office"));
    EXPECT_EQ(item->image().size(), QSize(4, 3));
    EXPECT_TRUE(zuno::testing::waitUntil([&] { return changes == 1; }));
    EXPECT_EQ(tableRefreshes, 1);
    EXPECT_EQ(services.mainPlugin->refreshes, 0);
}

TEST_F(ResourceFixture, AFetchNeverWaitsForAnotherItemsFetch)
{
    const QVariantMap resource = {{QStringLiteral("name"), QStringLiteral("Office")}};
    server.setReply(path, reply(200, "text/xml", zuno::platform::propertyListToXml(resource)));
    // Held as another item's fetch waiting for a slow server once held it.
    std::lock_guard held(services.imageAndNameGetterLock());
    fetch();
    EXPECT_EQ(item->name(), QStringLiteral("Office"));
}

TEST_F(ResourceFixture, FailedFetchTriesTwiceAndKeepsTheDefaultIcon)
{
    struct Case {
        const char *what;
        zuno::testing::FakeHttpServer::Reply answer;
    };
    const QVariantMap withoutImage = {{QStringLiteral("name"), QStringLiteral("Office")}};
    const Case cases[] = {
        {"not found", reply(404, "text/html", "<html>gone</html>")},
        {"no property list", reply(200, "text/plain", "maintenance")},
        {"a list, not a dictionary",
         reply(200, "text/xml", zuno::platform::propertyListToXml(QVariantList{1, 2}))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        server.setReply(path, c.answer);
        const int before = server.requestCount(path);
        const int refreshesBefore = services.mainPlugin->refreshes;
        fetch();
        EXPECT_EQ(server.requestCount(path) - before, 2);
        EXPECT_EQ(item->name(), QStringLiteral("Shown name"));
        EXPECT_EQ(item->image().size(), QSize(1, 1));
        EXPECT_TRUE(
            zuno::testing::waitUntil([&] { return services.mainPlugin->refreshes - refreshesBefore == 2; }));
    }
    // A dictionary without an image still gives a name, and the default icon.
    server.setReply(path, reply(200, "text/xml", zuno::platform::propertyListToXml(withoutImage)));
    fetch();
    EXPECT_EQ(item->name(), QStringLiteral("Office"));
    EXPECT_EQ(item->image().size(), QSize(1, 1));
    EXPECT_TRUE(zuno::testing::waitUntil([&] { return changes == 1; }));
    EXPECT_EQ(tableRefreshes, 1);
}

} // namespace
} // namespace ovane
