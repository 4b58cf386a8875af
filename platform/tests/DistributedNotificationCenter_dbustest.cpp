#include "platform/DistributedNotificationCenter.h"
#include "testing/PrivateBus.h"
#include "testing/Wait.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDateTime>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace zuno::platform;
using namespace std::chrono_literals;

namespace {

const QString kPath = QStringLiteral("/com/zunosoftware/DistributedNotification");
const QString kInterface = QStringLiteral("com.zunosoftware.DistributedNotification");

// Every Posted signal on one bus, as a peer outside the library sees it.
class WireListener : public QObject {
    Q_OBJECT
public:
    WireListener(const QString &address, const QString &connectionName)
        : m_bus(QDBusConnection::connectToBus(address, connectionName))
    {
        m_bus.connect(QString(), kPath, kInterface, "Posted", this, SLOT(posted(QDBusMessage)));
    }
    ~WireListener() override { QDBusConnection::disconnectFromBus(m_bus.name()); }

    QDBusConnection &bus() { return m_bus; }
    QList<QVariantList> received;

public slots:
    void posted(const QDBusMessage &message) { received << message.arguments(); }

private:
    QDBusConnection m_bus;
};

// The names an observer heard, with the notifications themselves.
struct Heard {
    QStringList names;
    QList<DistributedNotification> notifications;
    DistributedNotificationCenter::Handler handler()
    {
        return [this](const DistributedNotification &notification) {
            names << notification.name;
            notifications << notification;
        };
    }
};

class DistributedNotifications : public zuno::testing::SessionAndSystemBusTest {
protected:
    ~DistributedNotifications() override
    {
        for (const auto token : m_tokens)
            center().removeObserver(token);
    }

    static DistributedNotificationCenter &center() { return DistributedNotificationCenter::defaultCenter(); }

    DistributedNotificationCenter::Token observe(const QString &name, Heard &heard,
                                                 QObject *context = nullptr)
    {
        zuno::ZUNOError error;
        const auto token = center().addObserver(name, heard.handler(), context, &error);
        EXPECT_NE(token, 0u) << error.localizedDescription().toStdString();
        m_tokens << token;
        return token;
    }

    void post(const QString &name, uint options, const QVariantMap &userInfo = {})
    {
        zuno::ZUNOError error;
        EXPECT_TRUE(center().postNotificationName(name, QString(), userInfo, options, &error))
            << error.localizedDescription().toStdString();
    }

    // Everything posted before has reached the observers once they hear a last marker.
    void settle(Heard &heard)
    {
        post("marker", DistributedNotificationCenter::PostToAllSessions);
        ASSERT_TRUE(zuno::testing::waitUntil([&] { return heard.names.contains("marker"); }));
        heard.names.removeAll("marker");
    }

    QList<DistributedNotificationCenter::Token> m_tokens;
};

QStringList namesOf(const QList<QVariantList> &received)
{
    QStringList names;
    for (const QVariantList &arguments : received)
        names << arguments.value(0).toString();
    return names;
}

} // namespace

TEST_F(DistributedNotifications, EachPostTravelsOnItsOwnBusAndReachesTheObserverOnce)
{
    WireListener onSession(sessionBus.address(), "wire-session");
    WireListener onSystem(systemBus.address(), "wire-system");
    Heard heard;
    observe("", heard);

    post("com.zunosoftware.ovane.badgeUpdate", DistributedNotificationCenter::DeliverImmediately);
    post("com.zunosoftware.zuno.didReceiveNotification",
         DistributedNotificationCenter::DeliverImmediately | DistributedNotificationCenter::PostToAllSessions,
         {{"entityid", "12"}, {"ovanealert", true}});
    ASSERT_TRUE(zuno::testing::waitUntil([&] {
        return heard.names.size() == 2 && onSession.received.size() == 1 && onSystem.received.size() == 1;
    }));
    // A stray copy on the wrong bus would show up within this bound.
    zuno::testing::waitUntil([] { return false; }, 200ms);
    settle(heard);

    EXPECT_EQ(namesOf(onSession.received), QStringList{"com.zunosoftware.ovane.badgeUpdate"});
    const QVariantList wire = onSystem.received.value(0);
    EXPECT_EQ(wire.value(0).toString(), "com.zunosoftware.zuno.didReceiveNotification");
    EXPECT_EQ(wire.value(1).toString(), "");
    EXPECT_EQ(qdbus_cast<QVariantMap>(wire.value(2)),
              QVariantMap({{"entityid", "12"}, {"ovanealert", true}}));

    heard.names.sort();
    EXPECT_EQ(heard.names, QStringList({"com.zunosoftware.ovane.badgeUpdate",
                                        "com.zunosoftware.zuno.didReceiveNotification"}));
    for (const DistributedNotification &notification : heard.notifications) {
        EXPECT_TRUE(notification.object.isNull()) << notification.name.toStdString();
        EXPECT_EQ(notification.senderUid, ::getuid()) << notification.name.toStdString();
    }
}

TEST_F(DistributedNotifications, APeerOnTheSystemBusIsHeardWithItsUidAndPlainValues)
{
    Heard heard;
    observe("com.zunosoftware.zuno.stopDaemon", heard);
    WireListener peer(systemBus.address(), "peer");
    // A signal of another form is not a notification; the one after it is.
    QDBusMessage malformed = QDBusMessage::createSignal(kPath, kInterface, "Posted");
    malformed << QString("com.zunosoftware.zuno.stopDaemon") << 7;
    ASSERT_TRUE(peer.bus().send(malformed));
    QDBusMessage posted = QDBusMessage::createSignal(kPath, kInterface, "Posted");
    const QVariantMap nested{{"list", QVariantList{1, "two"}}, {"map", QVariantMap{{"k", 2.5}}}};
    posted << QString("com.zunosoftware.zuno.stopDaemon") << QString("sender")
           << QVariantMap{{"nested", nested}, {"flag", false}};
    ASSERT_TRUE(peer.bus().send(posted));

    // The peer's signals reach the bus in order: the malformed one came first.
    ASSERT_TRUE(zuno::testing::waitUntil([&] { return !heard.notifications.isEmpty(); }));
    ASSERT_EQ(heard.notifications.size(), 1);
    const DistributedNotification &notification = heard.notifications.first();
    EXPECT_EQ(notification.object, "sender");
    EXPECT_EQ(notification.userInfo, QVariantMap({{"nested", nested}, {"flag", false}}));
    EXPECT_EQ(notification.senderUid, ::getuid());
}

TEST_F(DistributedNotifications, ObserversHearTheirNameUntilRemovedOrTheirContextGoes)
{
    Heard named, every, withContext;
    const auto namedToken = observe("a", named);
    observe("", every);
    auto context = std::make_unique<QObject>();
    observe("a", withContext, context.get());

    post("a", 0);
    post("b", DistributedNotificationCenter::PostToAllSessions);
    settle(every);
    EXPECT_EQ(named.names, QStringList{"a"});
    EXPECT_EQ(withContext.names, QStringList{"a"});
    every.names.sort();
    EXPECT_EQ(every.names, QStringList({"a", "b"}));

    center().removeObserver(namedToken);
    context.reset();
    post("a", 0);
    settle(every);
    EXPECT_EQ(named.names, QStringList{"a"});
    EXPECT_EQ(withContext.names, QStringList{"a"});
    EXPECT_EQ(every.names.count("a"), 2);
}

TEST_F(DistributedNotifications, AHandlerMayRemoveItsOwnObserver)
{
    Heard every;
    observe("", every);
    int calls = 0;
    DistributedNotificationCenter::Token token = 0;
    token = center().addObserver("once", [&](const DistributedNotification &) {
        ++calls;
        center().removeObserver(token);
    });
    ASSERT_NE(token, 0u);
    // Both arrive before the first is handled: the second must not reach the removed observer.
    post("once", 0);
    post("once", 0);
    settle(every);
    post("once", DistributedNotificationCenter::PostToAllSessions);
    settle(every);
    EXPECT_EQ(calls, 1);
}

TEST_F(DistributedNotifications, WhatCannotBePostedFailsWithAReason)
{
    Heard every;
    observe("", every);
    zuno::ZUNOError error;
    EXPECT_FALSE(
        center().postNotificationName("n", QString(), {{"when", QDateTime::currentDateTime()}}, 0, &error));
    EXPECT_EQ(error.domain(), DistributedNotificationErrorDomain);
    EXPECT_FALSE(error.localizedDescription().isEmpty());
    settle(every);
    EXPECT_TRUE(every.names.isEmpty());

    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/zuno-test-bus");
    error = {};
    EXPECT_FALSE(center().postNotificationName("n", QString(), {},
                                               DistributedNotificationCenter::PostToAllSessions, &error));
    EXPECT_FALSE(error.localizedDescription().isEmpty());
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/zuno-test-bus");
    error = {};
    Heard none;
    EXPECT_EQ(center().addObserver("n", none.handler(), nullptr, &error), 0u);
    EXPECT_FALSE(error.localizedDescription().isEmpty());
}

#include "DistributedNotificationCenter_dbustest.moc"
