#pragma once
// The D-Bus connections of the system. The session and system buses follow the usual
// DBUS_SESSION_BUS_ADDRESS and DBUS_SYSTEM_BUS_ADDRESS; the management daemon's bus is the
// system bus unless ZUNO_DAEMON_BUS_ADDRESS names another (tests use a private bus).

#include <QDBusConnection>
#include <QStringList>

namespace zuno::platform {

// The session bus gets its first contact (connect, authentication, Hello) bounded by
// kBusFirstContactMs: a socket that takes the connection and stays silent would otherwise hold
// the caller for the D-Bus library's 25 seconds, on every connection. Such a bus gives a
// connection that is not connected, at once for every later call.
QDBusConnection sessionBus();
QDBusConnection systemBus();
QDBusConnection daemonBus();

inline constexpr int kBusFirstContactMs = 2000;

// Why a connection from the functions above is not connected: the bus that did not answer in
// time, else the D-Bus library's error, else "not connected".
QString busFailure(const QDBusConnection &bus);

// Whether this process knows its session bus without starting one: DBUS_SESSION_BUS_ADDRESS,
// else the bus socket in the user's runtime folder ($XDG_RUNTIME_DIR/bus), whose address then
// becomes DBUS_SESSION_BUS_ADDRESS for every later use. A program that may run outside a login
// session (with no display, from a job) asks this before its first use of the session bus and
// goes without one on false, so that the D-Bus library never launches a bus of its own.
bool locateSessionBus();

// Waits until the bus daemon has handled everything this connection sent before (one call
// to it), so that a program can end right after sending a signal. false, with the bus's
// message in errorMessage, when it does not answer within timeoutMs.
bool waitForBus(const QDBusConnection &bus, int timeoutMs = 5000, QString *errorMessage = nullptr);

// The user the management daemon runs as, whose calls a client of the daemon link accepts:
// root on the system bus; the current user on a bus that ZUNO_DAEMON_BUS_ADDRESS names (a
// test's private bus, the demonstration), where the daemon is a stand-in of that user.
uint daemonUid();

// The environment entries ("NAME=value") that lead a program started on userName's behalf
// (by root, through su, which clears the environment) to that user's session bus: the session
// bus address this process was given, else the bus in the user's runtime folder; none when
// neither is known.
QStringList sessionBusEnvironmentFor(const QString &userName);

} // namespace zuno::platform
