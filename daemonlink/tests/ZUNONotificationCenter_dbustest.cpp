#include "daemonlink/ZUNODaemonMessages.h"
#include "daemonlink/ZUNOLinkProtocol.h"
#include "daemonlink/ZUNONotificationCenter.h"
#include "testing/ManualClock.h"
#include "testing/PrivateBus.h"
#include "testing/Wait.h"
#include "testing/daemon/CapturedLinkLog.h"
#include "testing/daemon/FakeManagementDaemon.h"
#include "testing/daemon/LinkTestClient.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <atomic>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>

using namespace zuno::daemonlink;
using namespace zuno::testing;
using zuno::ZUNOError;

namespace {

const QString Ping = QStringLiteral("com.zunosoftware.test.ping");
const QString Pong = QStringLiteral("com.zunosoftware.test.pong");
const QString PingSelector = QStringLiteral("ping:");

// The centre itself: every caller admitted, clients on connections of their own.
class NotificationCenterTest : public PrivateBusTest {
protected:
    void SetUp() override
    {
        PrivateBusTest::SetUp();
        ZUNONotificationCenter::resetDefaultCenter();
    }
    void TearDown() override { ZUNONotificationCenter::resetDefaultCenter(); }

    std::unique_ptr<FakeManagementDaemon>
    openDaemon(FakeManagementDaemon::Presence presence = FakeManagementDaemon::Presence::Vending)
    {
        auto daemon = std::make_unique<FakeManagementDaemon>(presence);
        daemon->setOpenAccess(true);
        return daemon;
    }

    // Makes client count each ping it gets.
    static void countPings(LinkTestClient &client, int &count)
    {
        client.observer().answer(PingSelector, [&count](const QVariantMap &) { ++count; });
    }

    // Registers client's observer of Ping without blocking this thread, so that a centre
    // made on it answers meanwhile.
    static bool observeWithoutWaiting(LinkTestClient &client)
    {
        QObject context;
        std::optional<ZUNOError> registered;
        client.center()->addDaemonObserverAsync(
            client.observer().path(), PingSelector, Ping, &context,
            [&registered](const ZUNOError &error) { registered = error; });
        return waitUntil([&] { return registered.has_value(); }) && registered->isNull();
    }

    static bool answered(const std::shared_ptr<LinkTestClient::Post> &post)
    {
        return waitUntil([&] { return post->isAnswered(); });
    }

    CapturedLinkLog log;
};

// One of the daemon's own observers that keeps its calls open.
struct HeldLocalObserver : ZUNOLocalObserver {
    ZUNOLocalObserver::Done done;
    bool respondsToSelector(const QString &selector) const override { return selector == PingSelector; }
    void receive(const QString &, const ZUNOPost &, Done call) override { done = std::move(call); }
};

// The daemon's centre in-process, open to every caller as to root: these clients run as the
// test's user, whoever that is.
struct OpenServer : ZUNONotificationServer {
protected:
    std::optional<Refusal> admitPost(ZUNOPost &) override { return std::nullopt; }
    std::optional<Refusal> admitObserver(uint, const QString &) override { return std::nullopt; }
    bool deliversTo(uint, const ZUNOPost &, const ZUNODaemonAccess::UserNames &) override { return true; }
};

// A daemon's centre that takes every call and answers none.
struct HungCenter : QDBusVirtualObject {
    std::atomic<int> calls{0};
    bool handleMessage(const QDBusMessage &, const QDBusConnection &) override
    {
        ++calls;
        return true;
    }
    QString introspect(const QString &) const override { return {}; }
};

} // namespace

TEST_F(NotificationCenterTest, RegisteringAgainKeepsOneRecordThatRemovalTakes)
{
    const auto daemon = openDaemon();
    LinkTestClient observer;
    LinkTestClient poster;
    int pings = 0;
    countPings(observer, pings);
    ASSERT_TRUE(observer.observe(Ping, PingSelector));
    ASSERT_TRUE(observer.observe(Ping, PingSelector));

    auto post = poster.post(Ping, {});
    ASSERT_TRUE(answered(post));
    EXPECT_TRUE(post->succeeded());
    EXPECT_EQ(pings, 1);
    EXPECT_EQ(daemon->observers(Ping).size(), 1);

    ASSERT_TRUE(observer.forget(Ping));
    EXPECT_TRUE(daemon->observers(Ping).isEmpty());
    ASSERT_TRUE(answered(poster.post(Ping, {})));
    EXPECT_EQ(pings, 1);
}

TEST_F(NotificationCenterTest, SkipsObserversWithoutTheMethodAndDropsFailingOnesWithinThePost)
{
    const auto daemon = openDaemon();
    LinkTestClient lacking; // answers another selector only
    LinkTestClient failing;
    LinkTestClient last;
    LinkTestClient poster;
    int lackingCalls = 0;
    int lastCalls = 0;
    lacking.observer().answer("other:", [&](const QVariantMap &) { ++lackingCalls; });
    failing.observer().answer(PingSelector,
                              [](const QVariantMap &) { throw std::runtime_error("broken handler"); });
    countPings(last, lastCalls);
    for (LinkTestClient *client : {&lacking, &failing, &last})
        ASSERT_TRUE(client->observe(Ping, PingSelector));

    ASSERT_TRUE(answered(poster.post(Ping, {})));
    EXPECT_EQ(lastCalls, 1) << "the observer after the failing one is still called";
    EXPECT_EQ(lackingCalls, 0);
    const QStringList logged = log.linesWith(
        "Exception thrown while trying to send a message to a daemon observer for notification " + Ping +
        ": ");
    ASSERT_EQ(logged.size(), 1) << log.lines().join('\n').toStdString();
    EXPECT_TRUE(logged.first().contains(ExceptionError)) << logged.first().toStdString();
    EXPECT_TRUE(logged.first().contains("broken handler")) << logged.first().toStdString();

    const auto records = daemon->observers(Ping);
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records.at(0).service, lacking.uniqueName()) << "kept";
    EXPECT_EQ(records.at(1).service, last.uniqueName());

    ASSERT_TRUE(answered(poster.post(Ping, {})));
    EXPECT_EQ(lastCalls, 2);
    EXPECT_EQ(log.linesWith("Exception thrown").size(), 1);
}

TEST_F(NotificationCenterTest, EveryObserverIsCalledAtOnceAndThePosterWaitsForAll)
{
    const auto daemon = openDaemon();
    LinkTestClient slow;
    LinkTestClient quick;
    LinkTestClient poster;
    std::optional<ZUNOObserverReply> held;
    QStringList calls;
    slow.observer().answerLater(PingSelector, [&](const QVariantMap &, const ZUNOObserverReply &reply) {
        calls << "slow";
        held = reply;
    });
    quick.observer().answer(PingSelector, [&](const QVariantMap &userInfo) {
        calls << "quick " + userInfo.value("n").toString();
    });
    ASSERT_TRUE(slow.observe(Ping, PingSelector));
    ASSERT_TRUE(quick.observe(Ping, PingSelector));
    ASSERT_TRUE(quick.observe(Pong, PingSelector));

    auto first = poster.post(Ping, {{"n", "ping"}});
    ASSERT_TRUE(waitUntil([&] { return held.has_value() && calls.contains("quick ping"); }))
        << "an observer does not wait for the one before it";
    auto second = poster.post(Pong, {{"n", "pong"}});
    ASSERT_TRUE(answered(second)) << "a post does not wait for another one";
    EXPECT_FALSE(first->isAnswered());

    held->finish();
    ASSERT_TRUE(answered(first));
    EXPECT_TRUE(first->succeeded());
    EXPECT_EQ(daemon->observers(Ping).size(), 2);
}

TEST_F(NotificationCenterTest, APostWaitsForEachObserverThatDoesNotAnswerTheDeliveryBoundAtMost)
{
    ManualClock clock;
    // The centre on this thread, where the clock's timers run; the clients call it without
    // waiting, so that this thread serves it meanwhile.
    const QString connectionName = QStringLiteral("zuno-timeout-daemon");
    auto server = std::make_unique<OpenServer>();
    server->prepareVendingMachine(QDBusConnection::connectToBus(bus.address(), connectionName));
    LinkTestClient silent;
    LinkTestClient quick;
    LinkTestClient poster;
    std::optional<ZUNOObserverReply> held;
    int pings = 0;
    silent.observer().answerLater(PingSelector,
                                  [&](const QVariantMap &, const ZUNOObserverReply &reply) { held = reply; });
    countPings(quick, pings);
    ASSERT_TRUE(observeWithoutWaiting(silent));
    ASSERT_TRUE(observeWithoutWaiting(quick));
    // One of the daemon's own observers that never ends its call either.
    const auto local = std::make_shared<HeldLocalObserver>();
    server->addDaemonObserver(local, PingSelector, Ping);

    auto post = poster.post(Ping, {});
    ASSERT_TRUE(waitUntil([&] { return held.has_value() && pings == 1 && local->done; }));
    clock.advance(ZUNONotificationServer::DeliverTimeoutMs - 1);
    EXPECT_FALSE(waitUntil([&] { return post->isAnswered(); }, std::chrono::milliseconds(200)));
    clock.advance(1);
    ASSERT_TRUE(answered(post));
    EXPECT_TRUE(post->succeeded());
    EXPECT_EQ(server->observers(Ping).size(), 3) << "kept";
    EXPECT_EQ(server->load().postsInProgress, 0);
    EXPECT_EQ(server->load().callsInFlight, 1) << "the bus still waits for the answer";
    EXPECT_EQ(log.linesWith("did not answer notification " + Ping + " in time").size(), 2)
        << log.lines().join('\n').toStdString();

    // Answers after the bound change nothing.
    held->finish();
    local->done(QStringLiteral("too late"));
    EXPECT_TRUE(waitUntil([&] { return server->load().callsInFlight == 0; }));
    EXPECT_EQ(server->observers(Ping).size(), 3);
    EXPECT_EQ(log.linesWith("Exception thrown").size(), 0);
    server.reset();
    QDBusConnection::disconnectFromBus(connectionName);
}

TEST_F(NotificationCenterTest, AnAnsweredPostHoldsNothingUntilItsTimeOut)
{
    // The real clock, with the centre on this thread: a post and what it carries (the client's
    // message too) must go once every observer has answered, not an hour later. A daemon that
    // held them stopped reading the bus once they filled the bus library's budget.
    const QString connectionName = QStringLiteral("zuno-release-daemon");
    auto server = std::make_unique<OpenServer>();
    server->prepareVendingMachine(QDBusConnection::connectToBus(bus.address(), connectionName));
    LinkTestClient observer;
    int pings = 0;
    countPings(observer, pings);
    ASSERT_TRUE(observeWithoutWaiting(observer));

    auto token = std::make_shared<int>(0);
    const std::weak_ptr<int> held = token;
    bool done = false;
    server->postNotificationName(Ping, {{"n", "ping"}}, [&done, token] { done = true; });
    token.reset();
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(pings, 1);
    EXPECT_TRUE(waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return held.expired();
    })) << "the answered post is still held";
    EXPECT_EQ(server->load().callsInFlight, 0);
    EXPECT_EQ(server->load().postsInProgress, 0);
    server.reset();
    QDBusConnection::disconnectFromBus(connectionName);
}

TEST_F(NotificationCenterTest, APostTheDaemonNeverAnswersEndsAtTheCallBoundAndIsLogged)
{
    // A daemon that takes the post and never answers. The bus library times the client's call,
    // so the bound passes in real time.
    const QString connectionName = QStringLiteral("zuno-hung-daemon");
    HungCenter center;
    ASSERT_TRUE(QDBusConnection::connectToBus(bus.address(), connectionName)
                    .registerVirtualObject(CenterPath, &center));
    ASSERT_TRUE(QDBusConnection(connectionName).registerService(CenterName));

    QElapsedTimer elapsed;
    elapsed.start();
    std::atomic<bool> done{false};
    bool posted = true;
    std::thread worker([&] {
        posted = ZUNONotificationCenter::postNotificationNameOnce(Ping, {{"n", 1}});
        done = true;
    });
    const bool ended =
        waitUntil([&] { return done.load(); }, std::chrono::milliseconds(CallTimeoutMs + 10'000));
    // A call without a bound would end only once the daemon has left the bus.
    QDBusConnection::disconnectFromBus(connectionName);
    worker.join();
    ASSERT_TRUE(ended) << "the post waited past its bound";
    // Qt may fire a timer of seconds up to 5 % early.
    EXPECT_GE(elapsed.elapsed(), CallTimeoutMs * 19 / 20);
    EXPECT_FALSE(posted);
    EXPECT_EQ(center.calls.load(), 1) << "never sent twice";
    EXPECT_EQ(log.linesWith("Unable to send notification [" + Ping + "] - ").size(), 1)
        << log.lines().join('\n').toStdString();
}

TEST_F(NotificationCenterTest, DefaultCenterIsNullWithoutDaemonAndCachedOnceOneVends)
{
    const auto daemon = openDaemon(FakeManagementDaemon::Presence::Absent);
    EXPECT_EQ(ZUNONotificationCenter::defaultCenter(), nullptr);
    EXPECT_EQ(ZUNONotificationCenter::centerFromDaemon(), nullptr);
    EXPECT_TRUE(log.lines().isEmpty())
        << "nobody vending is no failure: " << log.lines().join('\n').toStdString();

    daemon->vend();
    const auto proxy = ZUNONotificationCenter::defaultCenter();
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->daemonName(), daemon->uniqueName());
    EXPECT_EQ(ZUNONotificationCenter::defaultCenter(), proxy);
    EXPECT_EQ(ZUNONotificationCenter::defaultCenterForName("com.zunosoftware.some.other.name"), proxy)
        << "one cache, whichever name filled it";
    EXPECT_NE(ZUNONotificationCenter::centerFromDaemon(), proxy) << "always a fresh fetch";
}

TEST_F(NotificationCenterTest, CachedProxyFollowsTheDaemonWhenItRestarts)
{
    const auto daemon = openDaemon();
    ASSERT_NE(ZUNONotificationCenter::defaultCenter(), nullptr);
    daemon->restart();
    EXPECT_TRUE(waitUntil([&] {
        const auto proxy = ZUNONotificationCenter::defaultCenter();
        return proxy && proxy->daemonName() == daemon->uniqueName();
    }));
    daemon->vanish();
    EXPECT_TRUE(waitUntil([&] { return ZUNONotificationCenter::defaultCenter() == nullptr; }));
}

TEST_F(NotificationCenterTest, GuardedPostRetriesOnlyWhatWasNeverDelivered)
{
    struct Case {
        const char *title;
        int failures;
        QString failure;
        int attempts;
        int delivered;
        const char *logged;
    };
    const Case cases[] = {
        {"delivered at once", 0, {}, 1, 1, nullptr},
        {"undelivered once, then delivered", 1, QDBusError::errorString(QDBusError::ServiceUnknown), 2, 1,
         nullptr},
        {"undelivered twice", 2, QDBusError::errorString(QDBusError::UnknownObject), 2, 0,
         "Unable to send notification [com.zunosoftware.test.ping] - daemon not available."},
        {"maybe delivered: no second post", 1, ExceptionError, 1, 0,
         "Unable to send notification [com.zunosoftware.test.ping] - The daemon failed this post."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        const auto daemon = openDaemon();
        LinkTestClient observer;
        int pings = 0;
        countPings(observer, pings);
        ASSERT_TRUE(observer.observe(Ping, PingSelector));
        daemon->failPost(c.failures, c.failure);

        bool done = false;
        std::thread poster([&] {
            ZUNONotificationCenter().postNotificationName(Ping, {{"n", 1}});
            done = true;
        });
        const bool ended = waitUntil([&] { return done; });
        poster.join();
        ASSERT_TRUE(ended);
        EXPECT_EQ(pings, c.delivered);
        EXPECT_EQ(daemon->posts(Ping).size(), c.attempts);
        if (c.logged)
            EXPECT_EQ(log.lines(), QStringList({c.logged}));
        else
            EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
        ZUNONotificationCenter::resetDefaultCenter();
        log.clear();
    }
}

TEST_F(NotificationCenterTest, ValuesKeepTheirKindsOnTheWire)
{
    const auto daemon = openDaemon();
    LinkTestClient observer;
    LinkTestClient poster;
    QVariantMap received;
    observer.observer().answer(PingSelector, [&](const QVariantMap &userInfo) { received = userInfo; });
    ASSERT_TRUE(observer.observe(Ping, PingSelector));

    const ZUNOError error(
        "com.zunosoftware.task.errors", 3,
        {{zuno::NSLocalizedDescriptionKey, "The run failed"}, {"Detail", QVariantMap{{"n", 4}}}});
    const QVariantMap sent = {
        {"text", "x"},
        {"empty", ""},
        {"int", 12},
        {"negative", qlonglong(-1)},
        {"flag", true},
        {"real", 1.5},
        {"map", QVariantMap{{"a", "b"}, {"n", 2}}},
        {"list", QVariantList{"a", 3}},
        {"Error", QVariant::fromValue(error)},
        {"none", QVariant()},
    };
    ASSERT_TRUE(answered(poster.post(Ping, sent)));

    const QVariantMap expected = {
        {"text", "x"},
        {"empty", ""},
        {"int", qlonglong(12)},
        {"negative", qlonglong(-1)},
        {"flag", true},
        {"real", 1.5},
        {"map", QVariantMap{{"a", "b"}, {"n", qlonglong(2)}}},
        {"list", QVariantList{"a", qlonglong(3)}},
        {"Error", QVariant::fromValue(ZUNOError("com.zunosoftware.task.errors", 3,
                                                {{zuno::NSLocalizedDescriptionKey, "The run failed"},
                                                 {"Detail", QVariantMap{{"n", qlonglong(4)}}}}))},
    };
    EXPECT_EQ(received, expected);
    EXPECT_EQ(received.value("int").typeId(), QMetaType::LongLong);
    EXPECT_EQ(received.value("Error").value<ZUNOError>().localizedDescription(), "The run failed");
}

TEST_F(NotificationCenterTest, ObserverAnswersTheDaemonOnly)
{
    const auto daemon = openDaemon();
    LinkTestClient client;
    LinkTestClient intruder;
    int pings = 0;
    countPings(client, pings);
    ASSERT_TRUE(client.observe(Ping, PingSelector));

    QDBusMessage call = QDBusMessage::createMethodCall(client.uniqueName(), client.observer().path(),
                                                       ObserverInterface, "Deliver");
    call << PingSelector << QVariant(QVariantMap{{"DidUpgrade", qlonglong(1)}});
    const QDBusPendingCall pending = intruder.connection().asyncCall(call);
    ASSERT_TRUE(waitUntil([&] { return pending.isFinished(); }));
    EXPECT_EQ(pending.error().name(), AccessDeniedError);
    EXPECT_EQ(pings, 0);

    const std::shared_future<void> post = daemon->post(Ping, {});
    ASSERT_TRUE(
        waitUntil([&] { return post.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(pings, 1);
}

TEST_F(NotificationCenterTest, NameHeldElsewhereIsLogged)
{
    const auto daemon = openDaemon();
    daemon->refuseName();
    EXPECT_FALSE(daemon->isVending());
    EXPECT_EQ(log.linesWith("Failed to register name"),
              QStringList({"Failed to register name (com.zunosoftware.zuno.zunonotificationcenter)\n"}));
}
