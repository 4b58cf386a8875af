#include "platform/Buses.h"

#include <cstdlib>
#include <optional>

namespace zuno::platform {

namespace {

// The bus at the address that variable names, when it names one. The address is part of
// the connection's name, so that a new address gets a new connection.
std::optional<QDBusConnection> busNamedBy(const char *variable, const QString &name)
{
    const char *address = secure_getenv(variable);
    if (!address || !*address)
        return std::nullopt;
    const QString text = QString::fromLocal8Bit(address);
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

} // namespace zuno::platform
