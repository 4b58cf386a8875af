#include "platform/linux/Login1.h"

#include "platform/Buses.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>

namespace zuno::platform::login1 {

namespace {

const QString kLogin1 = QStringLiteral("org.freedesktop.login1");
const QString kSessionInterface = QStringLiteral("org.freedesktop.login1.Session");
const int kLogin1TimeoutMs = 5000;

QVariant property(const QString &path, const QString &interface, const QString &name)
{
    QDBusConnection bus = systemBus();
    if (!bus.isConnected())
        return {};
    QDBusMessage get = QDBusMessage::createMethodCall(
        kLogin1, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << interface << name;
    const QDBusMessage reply = bus.call(get, QDBus::Block, kLogin1TimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().constFirst().value<QDBusVariant>().variant();
}

// login1 names sessions and users by structures of an id and an object path.
template <typename Id>
bool readIdAndPath(const QVariant &value, const char *signature, Id *id, QDBusObjectPath *path)
{
    if (!value.canConvert<QDBusArgument>())
        return false;
    const QDBusArgument argument = value.value<QDBusArgument>();
    if (argument.currentSignature() != QLatin1String(signature))
        return false;
    argument.beginStructure();
    argument >> *id >> *path;
    argument.endStructure();
    return true;
}

} // namespace

bool isAvailable()
{
    QDBusConnection bus = systemBus();
    return bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(kLogin1).value();
}

std::optional<SessionRef> activeSessionOfSeat0()
{
    SessionRef session;
    if (!readIdAndPath(property(QStringLiteral("/org/freedesktop/login1/seat/seat0"),
                                QStringLiteral("org.freedesktop.login1.Seat"),
                                QStringLiteral("ActiveSession")),
                       "(so)", &session.id, &session.path) ||
        session.id.isEmpty() || session.path.path() == QLatin1String("/"))
        return std::nullopt;
    return session;
}

QVariant sessionProperty(const QDBusObjectPath &session, const QString &name)
{
    return property(session.path(), kSessionInterface, name);
}

std::optional<uint> sessionUid(const QDBusObjectPath &session)
{
    uint uid = 0;
    QDBusObjectPath userPath;
    if (!readIdAndPath(sessionProperty(session, QStringLiteral("User")), "(uo)", &uid, &userPath))
        return std::nullopt;
    return uid;
}

} // namespace zuno::platform::login1
