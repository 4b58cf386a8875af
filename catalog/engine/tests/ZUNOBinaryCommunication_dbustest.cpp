#include "catalog/engine/ZUNOBinaryCommunication.h"

#include "catalog/sdk/OvaneNotifications.h"
#include "daemonlink/ZUNODaemonMessages.h"
#include "daemonlink/ZUNOLinkProtocol.h"
#include "daemonlink/ZUNONotificationCenter.h"
#include "platform/Buses.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDatabase.h"
#include "testing/ManualClock.h"
#include "testing/PrivateBus.h"
#include "testing/TempRoot.h"
#include "testing/Wait.h"
#include "testing/catalog/FakeAppServices.h"
#include "testing/daemon/CapturedLinkLog.h"
#include "testing/daemon/FakeAgent.h"
#include "testing/daemon/FakeManagementDaemon.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

using namespace zuno::daemonlink;
using namespace zuno::testing;
using ovane::ZUNOBinaryCommunication;
using zuno::ZUNOError;
namespace messages = zuno::daemonlink::ZUNODaemonMessages;

namespace {

using Presence = FakeManagementDaemon::Presence;

bool ready(const std::shared_future<void> &future)
{
    return waitUntil([&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
}

// The catalog's daemon link against the daemon's and agents' stand-ins; what reaches the
// catalog's items (DaemonMessageNotification) is collected.
class DaemonLinkTest : public PrivateBusTest {
protected:
    void SetUp() override
    {
        PrivateBusTest::SetUp();
        ZUNONotificationCenter::resetDefaultCenter();
        services.title = "Ovane";
        m_token = zuno::platform::NotificationCenter::defaultCenter().addObserver(
            ovane::DaemonMessageNotification, nullptr,
            [this](const zuno::platform::Notification &notification) {
                std::lock_guard lock(m_mutex);
                m_received << notification.userInfo;
            });
    }
    void TearDown() override
    {
        if (link) {
            EXPECT_TRUE(waitUntil([this] { return link->requestsInFlight() == 0; }))
                << "a request thread still runs";
        }
        link.reset();
        zuno::platform::NotificationCenter::defaultCenter().removeObserver(m_token);
        ZUNONotificationCenter::resetDefaultCenter();
    }

    // The link as the controller makes it, with the upgrade restart recorded; the test's log
    // replaces the application's.
    void makeLink()
    {
        log.reset();
        link = std::make_unique<ZUNOBinaryCommunication>();
        link->setUpgradeRestartHooks({
            [this](const QString &title, const QString &text) { alerts << title + " / " + text; },
            [this] {
                ++relaunches;
                return relaunchWorks;
            },
            [this] { ++terminations; },
        });
        log = std::make_unique<CapturedLinkLog>();
    }

    QList<QVariantMap> received() const
    {
        std::lock_guard lock(m_mutex);
        return m_received;
    }
    void clearReceived()
    {
        std::lock_guard lock(m_mutex);
        m_received.clear();
    }
    // The responses received so far with that ResponseType.
    QList<QVariantMap> receivedOfType(const QString &responseType) const
    {
        QList<QVariantMap> result;
        for (const QVariantMap &response : received())
            if (response.value(ResponseTypeKey) == responseType)
                result << response;
        return result;
    }
    // The error notices received so far (no ResponseType; the notice under "object").
    QList<QVariantMap> notices() const
    {
        QList<QVariantMap> result;
        for (const QVariantMap &userInfo : received())
            if (userInfo.contains(ovane::NotificationObjectKey))
                result << userInfo.value(ovane::NotificationObjectKey).toMap();
        return result;
    }
    bool waitForNotices(int count)
    {
        return waitUntil([&] { return notices().size() >= count && link->requestsInFlight() == 0; });
    }

    static QString user() { return zuno::platform::currentUserName(); }

    ScopedTempRoot root;
    FakeAppServices services;
    // Before the daemon, so that it outlives the daemon's threads, which log through it.
    std::unique_ptr<CapturedLinkLog> log;
    std::unique_ptr<FakeManagementDaemon> daemon;
    std::unique_ptr<ZUNOBinaryCommunication> link;
    QStringList alerts;
    int relaunches = 0;
    bool relaunchWorks = true;
    int terminations = 0;

private:
    mutable std::mutex m_mutex;
    QList<QVariantMap> m_received;
    zuno::platform::NotificationCenter::Token m_token = 0;
};

} // namespace

TEST_F(DaemonLinkTest, EveryRequestCarriesItsKeysAndTheUser)
{
    daemon = std::make_unique<FakeManagementDaemon>();
    makeLink();
    link->notifyDaemonOfPolicyRequest(12, 701);
    link->notifyDaemonOfPatchRequest(13, 702);
    link->postProcessKillRequestEvent(4242);
    link->postProcessKillRequestEvent();
    link->notifyDaemonOfMDMRequest(14, AppEntity, 703, true);
    link->notifyDaemonOfMDMRequest(15, ConfigProfileEntity, 704, false);
    link->postEnableUserLevelMdmRequestEvent(QString());
    link->postKesmarRequestEvent();
    link->postUpdateBadgeAndNotifications();
    link->postUserLoggedInEvent("alice");
    link->postUpgradeRequestEvent();

    const QList<QVariantMap> expected = {
        messages::request(PolicyEntity, 12, TriggerPolicyRequest, {{OvanePidKey, 701}}),
        messages::request(PatchEntity, 13, ApplyPatchRequest, {{OvanePidKey, 702}}),
        messages::request(PolicyEntity, -1, KillRequest, {{ProcessIdKey, 4242}}),
        messages::request(PolicyEntity, -1, KillRequest, {{ProcessIdKey, 0}}),
        messages::request(AppEntity, 14, ProcessProfileRequest,
                          {{CurrentlyInstalledKey, "1"}, {OvanePidKey, 703}}),
        messages::request(ConfigProfileEntity, 15, ProcessProfileRequest,
                          {{CurrentlyInstalledKey, "0"}, {OvanePidKey, 704}}),
        messages::request(ConfigProfileEntity, -1, EnableUserLevelMdmRequest, {{UsernameKey, ""}}),
        messages::request(GeneralEntity, -1, KesmarRequest),
        messages::request(GeneralEntity, -1, TriggerNotifyRequest),
        messages::request(GeneralEntity, -1, UserLoggedInRequest, {{UsernameKey, "alice"}}),
        messages::request(GeneralEntity, -1, UpgradeRequest),
    };
    ASSERT_TRUE(waitUntil([&] { return daemon->posts(DaemonRequestEventName).size() == expected.size(); }))
        << daemon->posts(DaemonRequestEventName).size();
    // Each request has its own thread, so they arrive in any order.
    QList<QVariantMap> arrived;
    for (const RecordedPost &post : daemon->posts(DaemonRequestEventName))
        arrived << post.userInfo;
    for (QVariantMap request : expected) {
        for (auto it = request.begin(); it != request.end(); ++it)
            it.value() =
                it.value().typeId() == QMetaType::Int ? QVariant(it.value().toLongLong()) : it.value();
        request.insert(LocalUsernameKey, user());
        EXPECT_TRUE(arrived.contains(request)) << messages::describe(request).toStdString();
    }
}

TEST_F(DaemonLinkTest, PolicyRunReachesTheItemsInOrder)
{
    daemon = std::make_unique<FakeManagementDaemon>();
    daemon->setVrqUrl("https://127.0.0.1:9443/");
    daemon->setAllowInvalidCertificate(true);
    FakeAgent agent(user());
    ASSERT_TRUE(agent.registerWithDaemon());
    makeLink();
    link->notifyDaemonOfPolicyRequest(12, 701);

    ASSERT_TRUE(waitUntil([&] { return !receivedOfType(FinishedResponse).isEmpty(); }));
    QStringList types;
    QString output;
    for (const QVariantMap &response : received()) {
        types << response.value(ResponseTypeKey).toString();
        output += response.value(DataKey).toString();
        EXPECT_EQ(response.value(EntityTypeKey), PolicyEntity);
        EXPECT_EQ(response.value(EntityIdKey), qlonglong(12));
        EXPECT_EQ(response.value(RequestTypeKey), TriggerPolicyRequest);
        EXPECT_EQ(response.value(OvanePidKey), qlonglong(701));
        EXPECT_EQ(response.value(LocalUsernameKey), user());
    }
    EXPECT_EQ(types, QStringList({"MessageReceived", "Started", "OutputData", "OutputData", "OutputData",
                                  "OutputData", "Finished"}));
    EXPECT_EQ(output, FakeAgent::defaultOutputChunks().join(QString()));
    EXPECT_EQ(receivedOfType(StartedResponse).value(0).value(ProcessIdKey),
              qlonglong(FakeAgent::PolicyProcessId));

    const QList<RecordedPost> passedOn = daemon->posts(AgentRequestEventName);
    ASSERT_EQ(passedOn.size(), 1);
    EXPECT_EQ(passedOn.first().userInfo.value(VrqUrlKey), "https://127.0.0.1:9443/");
    EXPECT_EQ(passedOn.first().userInfo.value(AllowInvalidCertificateKey), true);
}

TEST_F(DaemonLinkTest, DaemonsCallReturnsWhileAnItemWorkerIsBlocked)
{
    daemon = std::make_unique<FakeManagementDaemon>();
    makeLink();
    std::mutex mutex;
    std::condition_variable released;
    bool entered = false;
    bool release = false;
    const auto token = zuno::platform::NotificationCenter::defaultCenter().addObserver(
        ovane::DaemonMessageNotification, nullptr, [&](const zuno::platform::Notification &notification) {
            if (notification.userInfo.value(DataKey) != "first")
                return;
            std::unique_lock lock(mutex);
            entered = true;
            released.wait_for(lock, std::chrono::seconds(10), [&] { return release; });
        });
    const QVariantMap request =
        messages::request(PolicyEntity, 12, TriggerPolicyRequest, {{LocalUsernameKey, user()}});

    ASSERT_TRUE(
        ready(daemon->respond(messages::responseTo(request, OutputDataResponse, {{DataKey, "first"}}))));
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard lock(mutex);
        return entered;
    }));
    EXPECT_TRUE(
        ready(daemon->respond(messages::responseTo(request, OutputDataResponse, {{DataKey, "second"}}))))
        << "the daemon waits for an item";
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    released.notify_all();
    ASSERT_TRUE(waitUntil([&] { return receivedOfType(OutputDataResponse).size() == 2; }));
    EXPECT_EQ(receivedOfType(OutputDataResponse).value(1).value(DataKey), "second");
    zuno::platform::NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(DaemonLinkTest, DaemonAbsentAtLaunchIsReachedByTheFirstRequest)
{
    daemon = std::make_unique<FakeManagementDaemon>(Presence::Absent);
    makeLink();
    EXPECT_EQ(link->notificationCenter(), nullptr);

    daemon->vend();
    link->notifyDaemonOfPatchRequest(13, 702);
    ASSERT_TRUE(waitUntil([&] { return !receivedOfType(FinishedResponse).isEmpty(); }));
    EXPECT_EQ(daemon->posts(DaemonRequestEventName).size(), 1);
    EXPECT_EQ(daemon->observers(DaemonResponseEventName).size(), 1) << "registered once";
    ASSERT_NE(link->notificationCenter(), nullptr);
    EXPECT_TRUE(log->lines().isEmpty()) << log->lines().join('\n').toStdString();
}

TEST_F(DaemonLinkTest, DaemonRestartBetweenRequestsIsCrossedOnceWithoutDuplicates)
{
    daemon = std::make_unique<FakeManagementDaemon>();
    FakeAgent agent(user());
    makeLink();
    const QString before = daemon->uniqueName();
    daemon->restart();
    ASSERT_TRUE(agent.registerWithDaemon());

    link->postKesmarRequestEvent();
    ASSERT_TRUE(
        waitUntil([&] { return services.mainPlugin->refreshes == 1 && link->requestsInFlight() == 0; }));
    const QList<RecordedPost> requests = daemon->posts(DaemonRequestEventName);
    ASSERT_EQ(requests.size(), 1) << "the post to the old daemon never arrived; the retry did, once";
    EXPECT_NE(requests.first().daemon, before);
    EXPECT_EQ(daemon->observers(DaemonResponseEventName).size(), 1) << "one registration with the new daemon";
    EXPECT_EQ(link->notificationCenter()->daemonName(), daemon->uniqueName());
    EXPECT_TRUE(log->lines().isEmpty()) << log->lines().join('\n').toStdString();
}

TEST_F(DaemonLinkTest, RestartedDaemonReachesTheLinkBeforeItsNextRequest)
{
    daemon = std::make_unique<FakeManagementDaemon>();
    makeLink();
    daemon->restart();
    ASSERT_TRUE(waitUntil([&] { return daemon->observers(DaemonResponseEventName).size() == 1; }))
        << "registered with the new daemon without a request";
    ASSERT_TRUE(ready(daemon->respond(messages::responseTo(
        messages::request(PolicyEntity, 12, TriggerPolicyRequest, {{LocalUsernameKey, user()}}),
        FinishedResponse))));
    EXPECT_TRUE(waitUntil([&] { return receivedOfType(FinishedResponse).size() == 1; }));
    ASSERT_NE(link->notificationCenter(), nullptr);
    EXPECT_EQ(link->notificationCenter()->daemonName(), daemon->uniqueName()) << "requests go to it too";
    EXPECT_TRUE(log->lines().isEmpty()) << log->lines().join('\n').toStdString();
}

TEST_F(DaemonLinkTest, DaemonGoneEndsTheRequestWithATraceAndANotice)
{
    daemon = std::make_unique<FakeManagementDaemon>();
    makeLink();
    daemon->vanish();
    link->notifyDaemonOfPolicyRequest(12, 701);
    ASSERT_TRUE(waitForNotices(1));
    EXPECT_EQ(log->lines(), QStringList({"The daemon is not present"}));
    const QVariantMap notice = notices().first();
    EXPECT_EQ(notice.value("errorMsg"), "The daemon is not present");
    const ZUNOError error = notice.value("error").value<ZUNOError>();
    EXPECT_EQ(error.domain(), "ZUNOSoftware/Ovane");
    EXPECT_EQ(error.code(), 10);
    EXPECT_EQ(error.localizedDescription(), "The daemon is not present");
    EXPECT_TRUE(receivedOfType(FinishedResponse).isEmpty());
    EXPECT_EQ(link->notificationCenter(), nullptr);
}

TEST_F(DaemonLinkTest, FailedPostIsRetriedOnceOnlyWhenItProvablyDidNotArrive)
{
    struct Case {
        const char *title;
        QString failure;
        int attempts;
    };
    const Case cases[] = {
        {"undelivered: a second post on a fresh proxy", QDBusError::errorString(QDBusError::UnknownObject),
         2},
        {"maybe delivered: no second post", ExceptionError, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        daemon = std::make_unique<FakeManagementDaemon>();
        makeLink();
        daemon->failPost(2, c.failure);
        link->notifyDaemonOfPolicyRequest(12, 701);
        ASSERT_TRUE(waitForNotices(1));

        const QList<RecordedPost> attempts = daemon->posts(DaemonRequestEventName);
        ASSERT_EQ(attempts.size(), c.attempts);
        for (const RecordedPost &attempt : attempts)
            EXPECT_EQ(attempt.refusal, c.failure);
        EXPECT_EQ(log->linesWith("Could not notify daemon: ").size(), 1)
            << log->lines().join('\n').toStdString();
        const QVariantMap notice = notices().first();
        EXPECT_EQ(notice.value(RequestTypeKey), TriggerPolicyRequest);
        EXPECT_EQ(notice.value(EntityIdKey), qlonglong(12));
        EXPECT_EQ(notice.value(ErrorMsgKey), c.failure);
        EXPECT_EQ(notice.value(ErrorKey).value<ZUNOError>(),
                  ZUNOError::withMessage("ZUNOSoftware/Ovane", 10, c.failure));
        EXPECT_FALSE(notice.contains(ResponseTypeKey));

        link.reset();
        daemon.reset();
        ZUNONotificationCenter::resetDefaultCenter();
        clearReceived();
    }
}

TEST_F(DaemonLinkTest, RequestThatMayHaveArrivedIsNeverSentTwice)
{
    daemon = std::make_unique<FakeManagementDaemon>();
    daemon->timeoutAfterDelivery(FakeManagementDaemon::key(PolicyEntity, TriggerPolicyRequest));
    FakeAgent agent(user());
    ASSERT_TRUE(agent.registerWithDaemon());
    makeLink();
    link->notifyDaemonOfPolicyRequest(12, 701);
    ASSERT_TRUE(waitUntil([&] { return !receivedOfType(FinishedResponse).isEmpty(); }))
        << "the run was delivered";
    EXPECT_EQ(link->requestsInFlight(), 1) << "the daemon never answers the post";

    // The daemon goes without answering: the call fails with NoReply, which proves nothing.
    daemon->restart();
    ASSERT_TRUE(waitForNotices(1));
    EXPECT_EQ(daemon->posts(DaemonRequestEventName).size(), 1);
    EXPECT_EQ(agent.actedOn().size(), 1);
    EXPECT_EQ(log->linesWith("Could not notify daemon: ").size(), 1) << log->lines().join('\n').toStdString();
}

TEST_F(DaemonLinkTest, RequestsReachTheirUsersAgentsAndRootsOnly)
{
    daemon = std::make_unique<FakeManagementDaemon>();
    // The agents' own rule, whichever user runs the test (the daemon's routing by the agents'
    // users is ZUNODaemonAccess's and tested with real users).
    daemon->setOpenAccess(true);
    FakeAgent alice("alice");
    FakeAgent bob("bob");
    FakeAgent rootAgent("root");
    FakeAgent nameless("");
    for (FakeAgent *agent : {&alice, &bob, &rootAgent, &nameless})
        ASSERT_TRUE(agent->registerWithDaemon());
    struct Case {
        const char *localUsername; // nullptr: missing
        QStringList acting;
    };
    const Case cases[] = {
        {"alice", {"alice", "root", ""}},
        {"Alice", {"root", ""}},
        {"bob", {"bob", "root", ""}},
        {"", {"alice", "bob", "root", ""}},
        {nullptr, {"alice", "bob", "root", ""}},
    };
    for (const Case &c : cases) {
        QVariantMap request = messages::request(GeneralEntity, -1, TriggerNotifyRequest);
        if (c.localUsername)
            request.insert(LocalUsernameKey, QString::fromUtf8(c.localUsername));
        QMap<QString, qsizetype> before;
        for (FakeAgent *agent : {&alice, &bob, &rootAgent, &nameless})
            before[agent->userName()] = agent->actedOn().size();
        ASSERT_TRUE(ready(daemon->postToAgents(request)));
        QStringList acting;
        for (FakeAgent *agent : {&alice, &bob, &rootAgent, &nameless})
            if (agent->actedOn().size() > before[agent->userName()])
                acting << agent->userName();
        EXPECT_EQ(acting, c.acting) << (c.localUsername ? c.localUsername : "missing");
        EXPECT_EQ(alice.requests().size(), bob.requests().size()) << "every agent gets every request";
    }
}

TEST_F(DaemonLinkTest, UpgradeRestartsTheApplicationOnlyForANonZeroDidUpgrade)
{
    ManualClock clock;
    daemon = std::make_unique<FakeManagementDaemon>();
    makeLink();
    const QVariantMap upgrade =
        messages::request(GeneralEntity, -1, UpgradeRequest, {{LocalUsernameKey, user()}});
    for (const QVariant &didUpgrade : {QVariant(), QVariant(0), QVariant("0")}) {
        QVariantMap response = messages::responseTo(upgrade, FinishedResponse);
        if (didUpgrade.isValid())
            response.insert(DidUpgradeKey, didUpgrade);
        ASSERT_TRUE(ready(daemon->respond(response)));
    }
    ASSERT_TRUE(
        ready(daemon->respond(messages::responseTo(upgrade, FinishedResponse, {{DidUpgradeKey, 1}}))));
    // The responses are handled in order, so the alert of the last shows that the others made none.
    ASSERT_TRUE(waitUntil([&] { return !alerts.isEmpty(); }));
    EXPECT_EQ(
        alerts,
        QStringList({"Restarting Ovane / Ovane was automatically updated to the latest version and will "
                     "restart."}));
    EXPECT_EQ(services.terminateQuestions, 1);
    EXPECT_EQ(relaunches, 1);
    EXPECT_TRUE(receivedOfType(FinishedResponse).isEmpty()) << "general responses stay with the link";

    clock.advance(1999);
    EXPECT_EQ(terminations, 0);
    clock.advance(1);
    EXPECT_EQ(terminations, 1);
}

TEST_F(DaemonLinkTest, UpgradeThatCannotRelaunchIsTracedAndStillEnds)
{
    struct Case {
        bool mayQuit;
        bool relaunchWorks;
        int relaunches;
        int traces;
    };
    for (const Case &c : {Case{true, false, 1, 1}, Case{false, true, 0, 0}}) {
        SCOPED_TRACE(c.mayQuit ? "relaunch fails" : "the controller keeps the application");
        ManualClock clock;
        // The previous case's daemon gives up the name before the next one takes it.
        daemon.reset();
        ZUNONotificationCenter::resetDefaultCenter();
        daemon = std::make_unique<FakeManagementDaemon>();
        services.terminateAnswer = c.mayQuit;
        relaunchWorks = c.relaunchWorks;
        relaunches = terminations = 0;
        makeLink();
        ASSERT_TRUE(ready(daemon->respond(messages::request(
            GeneralEntity, -1, UpgradeRequest, {{ResponseTypeKey, FinishedResponse}, {DidUpgradeKey, 2}}))));
        ASSERT_TRUE(waitUntil([&] { return relaunches == c.relaunches && !alerts.isEmpty(); }));
        EXPECT_EQ(log->linesWith("Failed to relaunch").size(), c.traces);
        clock.advance(2000);
        EXPECT_EQ(terminations, 1);
        alerts.clear();
        link.reset();
    }
}

TEST_F(DaemonLinkTest, InventoryAnswerRefreshesThePageWhenThereIsAMainPlugin)
{
    daemon = std::make_unique<FakeManagementDaemon>();
    makeLink();
    const QVariantMap kesmar = messages::request(GeneralEntity, -1, KesmarRequest,
                                                 {{LocalUsernameKey, user()}, {ResponseTypeKey, "Error"}});
    ASSERT_TRUE(ready(daemon->respond(kesmar)));
    ASSERT_TRUE(waitUntil([&] { return services.mainPlugin->refreshes == 1; }))
        << "whatever the ResponseType";

    const auto plugin = services.mainPlugin;
    services.mainPlugin = nullptr;
    ASSERT_TRUE(ready(daemon->respond(kesmar)));
    services.mainPlugin = plugin;
    ASSERT_TRUE(ready(daemon->respond(kesmar)));
    ASSERT_TRUE(waitUntil([&] { return plugin->refreshes == 2; }));
    EXPECT_TRUE(received().isEmpty());
}

TEST_F(DaemonLinkTest, OnlyTheDaemonReachesTheLink)
{
    daemon = std::make_unique<FakeManagementDaemon>();
    makeLink();
    const auto registered = daemon->observers(DaemonResponseEventName);
    ASSERT_EQ(registered.size(), 1);
    const QString intruderName = "zuno-link-intruder";
    {
        const QDBusConnection intruder = QDBusConnection::connectToBus(bus.address(), intruderName);
        QDBusMessage call = QDBusMessage::createMethodCall(
            registered.first().service, registered.first().path, ObserverInterface, "Deliver");
        call << HandleMessageFromZunoDaemonSelector
             << QVariant(QVariantMap{{EntityTypeKey, GeneralEntity},
                                     {RequestTypeKey, UpgradeRequest},
                                     {DidUpgradeKey, qlonglong(1)}});
        const QDBusPendingCall pending = intruder.asyncCall(call);
        ASSERT_TRUE(waitUntil([&] { return pending.isFinished(); }));
        EXPECT_EQ(pending.error().name(), AccessDeniedError);
    }
    QDBusConnection::disconnectFromBus(intruderName);

    // The daemon's own word still gets through.
    const QVariantMap upgrade = messages::request(GeneralEntity, -1, UpgradeRequest,
                                                  {{LocalUsernameKey, user()}, {DidUpgradeKey, 1}});
    ASSERT_TRUE(ready(daemon->respond(upgrade)));
    ASSERT_TRUE(waitUntil([&] { return !alerts.isEmpty(); }));
    EXPECT_EQ(alerts.size(), 1);
}
