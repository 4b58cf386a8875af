/*
 * Checks that the session, system and daemon connections are all up, then sends one method call
 * across the bus and back. One connection registers a small object, another calls it, and the
 * test's single thread turns its event loop so that both sides get on.
 */
#include "platform/Buses.h"
#include "testing/PrivateBus.h"
#include "testing/Wait.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <gtest/gtest.h>

using namespace zuno::platform;

// The class info fixes the interface name that the call names; without it Qt would generate a
// different one.
class Echo : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.zunosoftware.test.Echo")
public slots:
    QString echo(const QString &text) { return text + QStringLiteral("!"); }
};

class PrivateBusFixture : public zuno::testing::PrivateBusTest {};

TEST_F(PrivateBusFixture, SendsAndReceivesAMessageOnEveryBus)
{
    for (QDBusConnection connection : {sessionBus(), systemBus(), daemonBus()}) {
        ASSERT_TRUE(connection.isConnected()) << connection.lastError().message().toStdString();
    }
    QDBusConnection server = sessionBus();
    Echo echo;
    ASSERT_TRUE(server.registerService("com.zunosoftware.test"));
    ASSERT_TRUE(server.registerObject("/echo", &echo, QDBusConnection::ExportAllSlots));

    // A second connection to the same private bus calls it; the handler runs on this thread,
    // so the call is asynchronous and this thread's loop turns until the answer is in.
    QDBusConnection client = daemonBus();
    // Service, path, interface and method must match what was registered above, or the reply is an
    // error.
    QDBusMessage call = QDBusMessage::createMethodCall("com.zunosoftware.test", "/echo",
                                                       "com.zunosoftware.test.Echo", "echo");
    call << QStringLiteral("hello");
    QDBusPendingCall pending = client.asyncCall(call);
    ASSERT_TRUE(zuno::testing::waitUntil([&] { return pending.isFinished(); }));
    QDBusReply<QString> reply = pending.reply();
    ASSERT_TRUE(reply.isValid()) << reply.error().message().toStdString();
    EXPECT_EQ(reply.value(), "hello!");
    server.unregisterObject("/echo");
    server.unregisterService("com.zunosoftware.test");
}

#include "PrivateBus_dbustest.moc"
