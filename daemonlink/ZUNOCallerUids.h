#pragma once
// The daemon's knowledge of its callers' users, asked of the bus without blocking and kept
// until the caller leaves the bus. A caller's calls wait behind its first question, so they
// are handled in the order they arrived.
//
// Threads: lives on the daemon's thread; use it there.

#include <QDBusConnection>
#include <QHash>
#include <QList>
#include <QObject>
#include <functional>
#include <optional>

class QDBusServiceWatcher;

namespace zuno::daemonlink {

class ZUNOCallerUids : public QObject {
public:
    // Gets the caller's user id, or nothing when the bus does not know the caller (it left).
    using Then = std::function<void(std::optional<uint> uid)>;

    ZUNOCallerUids(const QDBusConnection &connection, QObject *parent);

    // Calls then at once when caller's user is known, else once the bus has answered.
    void withUid(const QString &caller, Then then);

private:
    void answered(const QString &caller, std::optional<uint> uid);

    QDBusConnection m_connection;
    QHash<QString, uint> m_known;
    QHash<QString, QList<Then>> m_waiting;
    QDBusServiceWatcher *m_leaving;
};

} // namespace zuno::daemonlink
