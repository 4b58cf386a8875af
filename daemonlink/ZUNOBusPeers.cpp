#include "daemonlink/ZUNOBusPeers.h"

#include "daemonlink/ZUNOLinkProtocol.h"

namespace zuno::daemonlink::ZUNOBusPeers {

namespace {

const QString NameHasNoOwnerError = QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner");
// The bus daemon answers at once; a bound keeps a wedged bus from hanging the caller.
constexpr int BusCallTimeoutMs = 10000;

} // namespace

QDBusMessage busCall(const QString &method, const QString &argument)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                       QStringLiteral("/org/freedesktop/DBus"),
                                                       QStringLiteral("org.freedesktop.DBus"), method);
    call << argument;
    return call;
}

QString nameOwner(const QDBusConnection &connection, const QString &name, ZUNOError *error)
{
    const QDBusMessage reply =
        connection.call(busCall(QStringLiteral("GetNameOwner"), name), QDBus::Block, BusCallTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
        return reply.arguments().constFirst().toString();
    if (reply.errorName() != NameHasNoOwnerError)
        setError(error, ZUNOLinkProtocol::linkError(reply));
    return {};
}

std::optional<uint> connectionUid(const QDBusConnection &connection, const QString &uniqueName)
{
    const QDBusMessage reply = connection.call(busCall(QStringLiteral("GetConnectionUnixUser"), uniqueName),
                                               QDBus::Block, BusCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return reply.arguments().constFirst().toUInt();
}

} // namespace zuno::daemonlink::ZUNOBusPeers
