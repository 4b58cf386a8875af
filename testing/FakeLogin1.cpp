#include "testing/FakeLogin1.h"

#include "platform/UserDatabase.h"
#include "testing/Wait.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <unistd.h>

namespace zuno::testing {

namespace {
const QString kConnectionName = QStringLiteral("fake-login1-test");
const QString kLogin1 = QStringLiteral("org.freedesktop.login1");
} // namespace

void FakeLogin1Test::SetUp()
{
    PrivateBusTest::SetUp();
    m_mock.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_mock.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--system"),
                  QStringLiteral("--template"), QStringLiteral("logind")});
    ASSERT_TRUE(m_mock.waitForStarted()) << "python3-dbusmock is needed";
    m_bus = QDBusConnection::connectToBus(bus.address(), kConnectionName);
    ASSERT_TRUE(waitUntil([this] { return m_bus.interface()->isServiceRegistered(kLogin1).value(); },
                          std::chrono::seconds(20)))
        << "the fake login manager never joined the bus";
}

void FakeLogin1Test::TearDown()
{
    m_mock.terminate();
    m_mock.waitForFinished();
    QDBusConnection::disconnectFromBus(kConnectionName);
}

void FakeLogin1Test::call(const QString &path, const QString &method, const QVariantList &arguments)
{
    QDBusMessage message =
        QDBusMessage::createMethodCall(kLogin1, path, QStringLiteral("org.freedesktop.DBus.Mock"), method);
    message.setArguments(arguments);
    const QDBusMessage reply = m_bus.call(message);
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
}

void FakeLogin1Test::callMock(const QString &method, const QVariantList &arguments)
{
    call(QStringLiteral("/org/freedesktop/login1"), method, arguments);
}

void FakeLogin1Test::setSessionProperties(const QString &sessionId, const QVariantMap &properties)
{
    call(QStringLiteral("/org/freedesktop/login1/session/") + sessionId, QStringLiteral("UpdateProperties"),
         {QStringLiteral("org.freedesktop.login1.Session"), properties});
}

void FakeLogin1Test::addConsoleSession(const QString &id, const QString &type, const QString &sessionClass)
{
    callMock(QStringLiteral("AddSession"),
             {id, QStringLiteral("seat0"), uint(::getuid()), platform::currentUserName(), true});
    setSessionProperties(id, {{QStringLiteral("Type"), type},
                              {QStringLiteral("Class"), sessionClass},
                              {QStringLiteral("Display"), QStringLiteral(":88")}});
}

} // namespace zuno::testing
