#include "Buses.h"

#include <cstdlib>

namespace zuno::platform {

namespace {

QDBusConnection busFromEnvironment(const char *variable, QDBusConnection::BusType fallback,
                                   const QString &name)
{
    const char *address = secure_getenv(variable);
    if (!address || !*address)
        return fallback == QDBusConnection::SessionBus ? QDBusConnection::sessionBus()
                                                       : QDBusConnection::systemBus();
    // The address is part of the name, so that a new address gets a new connection.
    const QString text = QString::fromLocal8Bit(address);
    return QDBusConnection::connectToBus(text, name + QLatin1Char(':') + text);
}

} // namespace

QDBusConnection sessionBus()
{
    return busFromEnvironment("DBUS_SESSION_BUS_ADDRESS", QDBusConnection::SessionBus,
                              QStringLiteral("zuno-session"));
}

QDBusConnection systemBus()
{
    return busFromEnvironment("DBUS_SYSTEM_BUS_ADDRESS", QDBusConnection::SystemBus,
                              QStringLiteral("zuno-system"));
}

QDBusConnection daemonBus()
{
    const char *address = secure_getenv("ZUNO_DAEMON_BUS_ADDRESS");
    if (!address || !*address)
        return systemBus();
    const QString text = QString::fromLocal8Bit(address);
    return QDBusConnection::connectToBus(text, QStringLiteral("zuno-daemon:") + text);
}

} // namespace zuno::platform
