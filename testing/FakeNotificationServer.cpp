/*
 * Plays the desktop's notification service on a given bus and keeps a record of what clients ask
 * of it. Qt turns incoming D-Bus calls into calls of the capitalised methods, which note the call
 * and answer at once. Signals to the client all leave through sendSignal(), whether a test plays
 * the user or a client closes a notification.
 */
#include "testing/FakeNotificationServer.h"

#include <QDBusMessage>

namespace zuno::testing {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
// The reasons that NotificationClosed carries after the id, numbered as in the desktop
// notification specification. They are uint because the signal's arguments are typed from them.
const uint kExpired = 1;
const uint kDismissedByUser = 2;
const uint kClosedByCall = 3;

} // namespace

FakeNotificationServer::FakeNotificationServer(const QString &address, const QStringList &capabilities)
    : m_bus(QDBusConnection::connectToBus(address, QStringLiteral("fake-notifications:") + address)),
      m_capabilities(capabilities)
{
    // The object is exported before the name is claimed, so a client that waits for the name can
    // call at once. Exported slots keep their C++ names on the bus, so renaming one changes the
    // interface.
    m_registered =
        m_bus.registerObject(kPath, this, QDBusConnection::ExportAllSlots) && m_bus.registerService(kService);
}

FakeNotificationServer::~FakeNotificationServer()
{
    // Takes things down in the opposite order: the name goes first, so that clients see the
    // service leave before its object does.
    m_bus.unregisterService(kService);
    m_bus.unregisterObject(kPath);
    QDBusConnection::disconnectFromBus(m_bus.name());
}

// The id isn't checked against earlier Notify calls, and the notification isn't closed by this; a
// test that wants both calls closeByUser as well.
void FakeNotificationServer::invokeAction(uint id, const QString &actionKey)
{
    sendSignal(QStringLiteral("ActionInvoked"), {id, actionKey});
}

void FakeNotificationServer::closeByUser(uint id)
{
    sendSignal(QStringLiteral("NotificationClosed"), {id, kDismissedByUser});
}

// Sent the way replies are, so that a signal never overtakes the answer to an earlier call
// (a relayed Qt signal may).
void FakeNotificationServer::sendSignal(const QString &name, const QVariantList &arguments)
{
    // kService stands here as the interface, which has the same name as the service.
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kService, name);
    signal.setArguments(arguments);
    m_bus.send(signal);
}

QStringList FakeNotificationServer::GetCapabilities()
{
    m_calls << QStringLiteral("GetCapabilities");
    return m_capabilities;
}

uint FakeNotificationServer::Notify(const QString &appName, uint replacesId, const QString &appIcon,
                                    const QString &summary, const QString &body, const QStringList &actions,
                                    const QVariantMap &hints, int expireTimeout)
{
    m_calls << QStringLiteral("Notify");
    const uint id = m_nextId++;
    m_notifyCalls.push_back({appName, replacesId, appIcon, summary, body, actions, hints, expireTimeout, id});
    // The signal is sent before this method returns, so the client hears that the id is closed
    // before the reply tells it the id.
    if (m_closeAtOnce)
        sendSignal(QStringLiteral("NotificationClosed"), {id, kExpired});
    return id;
}

void FakeNotificationServer::CloseNotification(uint id)
{
    m_calls << QStringLiteral("CloseNotification");
    // Any id is noted and answered with the signal, whether or not Notify gave it out.
    m_closedIds << id;
    sendSignal(QStringLiteral("NotificationClosed"), {id, kClosedByCall});
}

// Qt sends the return value as the first output and the reference parameters after it, so the
// client receives name, vendor, version and protocol version in that order.
QString FakeNotificationServer::GetServerInformation(QString &vendor, QString &version,
                                                     QString &protocolVersion)
{
    m_calls << QStringLiteral("GetServerInformation");
    vendor = QStringLiteral("ZUNO tests");
    version = QStringLiteral("1.0");
    protocolVersion = QStringLiteral("1.2");
    return QStringLiteral("FakeNotificationServer");
}

} // namespace zuno::testing
