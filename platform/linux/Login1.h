#pragma once
// The login manager (systemd-logind) on the system bus, as the platform's Linux files ask
// it: seat0 (the machine's console) and the properties of its sessions.

#include <QDBusObjectPath>
#include <QString>
#include <QVariant>
#include <optional>

namespace zuno::platform::login1 {

struct SessionRef {
    QString id;
    QDBusObjectPath path;
};

// Whether the login manager is on the system bus at all.
bool isAvailable();

// seat0's active session; nothing when the seat has none or the login manager does not answer.
std::optional<SessionRef> activeSessionOfSeat0();

// One property of a session ("Type", "Class", "Display", ...); invalid when there is no answer.
QVariant sessionProperty(const QDBusObjectPath &session, const QString &name);

// The user id of a session's user.
std::optional<uint> sessionUid(const QDBusObjectPath &session);

} // namespace zuno::platform::login1
