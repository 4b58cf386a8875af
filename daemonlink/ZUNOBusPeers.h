#pragma once
// What the bus itself says about its peers: who owns a name, and which user a connection
// belongs to (the bus's own GetNameOwner and GetConnectionUnixUser, which work on a private
// bus too).

#include "platform/ZUNOError.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <optional>

namespace zuno::daemonlink::ZUNOBusPeers {

// A call to the bus daemon's own interface.
QDBusMessage busCall(const QString &method, const QString &argument);

// The unique name that owns name now; a null string when nobody does (no error then), or
// when the bus could not be asked (error set).
QString nameOwner(const QDBusConnection &connection, const QString &name, ZUNOError *error = nullptr);
// The user id of the connection with that unique name; nothing when the bus does not know it.
std::optional<uint> connectionUid(const QDBusConnection &connection, const QString &uniqueName);

} // namespace zuno::daemonlink::ZUNOBusPeers
