#include "platform/Buses.h"
#include "platform/ProcessRights.h"
#include "platform/UserDatabase.h"

#include <QDBusMessage>
#include <QFile>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace zuno::platform {

namespace {

// The bus at the address that variable names, when it names one. The address is part of
// the connection's name, so that a new address gets a new connection.
std::optional<QDBusConnection> busNamedBy(const char *variable, const QString &name)
{
    const QString text = trustedEnvironmentValue(variable);
    if (text.isNull())
        return std::nullopt;
    return QDBusConnection::connectToBus(text, name + QLatin1Char(':') + text);
}

// A path as the value of a D-Bus address: bytes outside the address's plain set as "%XX".
QByteArray addressValue(const QString &path)
{
    QByteArray value;
    for (const char byte : QFile::encodeName(path)) {
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                           (byte >= '0' && byte <= '9') || QByteArray("-_/.\\*").contains(byte);
        value +=
            plain ? QByteArray(1, byte) : '%' + QByteArray::number(uchar(byte), 16).rightJustified(2, '0');
    }
    return value;
}

} // namespace

bool locateSessionBus()
{
    if (!trustedEnvironmentValue("DBUS_SESSION_BUS_ADDRESS").isNull())
        return true;
    const QString runtimeFolder = trustedEnvironmentValue("XDG_RUNTIME_DIR");
    if (runtimeFolder.isNull())
        return false;
    const QString socketPath = runtimeFolder + QStringLiteral("/bus");
    struct stat info {};
    if (::stat(QFile::encodeName(socketPath).constData(), &info) != 0 || !S_ISSOCK(info.st_mode))
        return false;
    return qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + addressValue(socketPath));
}

bool waitForBus(const QDBusConnection &bus, int timeoutMs, QString *errorMessage)
{
    // The bus handles one connection's messages in order: once it answers this, it holds
    // everything sent before it.
    const QDBusMessage ping = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
    const QDBusMessage reply = bus.call(ping, QDBus::Block, timeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return true;
    if (errorMessage)
        *errorMessage = reply.errorMessage();
    return false;
}

QDBusConnection sessionBus()
{
    if (auto bus = busNamedBy("DBUS_SESSION_BUS_ADDRESS", QStringLiteral("zuno-session")))
        return *bus;
    return QDBusConnection::sessionBus();
}

QDBusConnection systemBus()
{
    if (auto bus = busNamedBy("DBUS_SYSTEM_BUS_ADDRESS", QStringLiteral("zuno-system")))
        return *bus;
    return QDBusConnection::systemBus();
}

QDBusConnection daemonBus()
{
    if (auto bus = busNamedBy("ZUNO_DAEMON_BUS_ADDRESS", QStringLiteral("zuno-daemon")))
        return *bus;
    return systemBus();
}

uint daemonUid()
{
    return trustedEnvironmentValue("ZUNO_DAEMON_BUS_ADDRESS").isNull() ? 0 : ::getuid();
}

QStringList sessionBusEnvironmentFor(const QString &userName)
{
    QString address = trustedEnvironmentValue("DBUS_SESSION_BUS_ADDRESS");
    if (address.isNull()) {
        const std::optional<uint> uid = uidForUserName(userName);
        if (!uid)
            return {};
        address = QStringLiteral("unix:path=/run/user/%1/bus").arg(*uid);
    }
    return {QStringLiteral("DBUS_SESSION_BUS_ADDRESS=") + address};
}

} // namespace zuno::platform
