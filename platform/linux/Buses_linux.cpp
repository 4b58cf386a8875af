#include "platform/Buses.h"
#include "platform/ProcessRights.h"
#include "platform/UserDatabase.h"

#include <optional>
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

} // namespace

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
