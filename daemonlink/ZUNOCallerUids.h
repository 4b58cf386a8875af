#pragma once
// The daemon's knowledge of its callers' users, asked of the bus without blocking and kept
// until the caller leaves the bus. A caller's calls wait behind its first question, so they
// are handled in the order they arrived.
//
// Callers leaving are seen through one subscription to the bus's NameOwnerChanged for names
// that lose their owner, filtered here: a rule per caller would run into the bus's bound on
// match rules per connection (512 on the system bus), past which the bus refuses further
// rules and leaving callers would go unnoticed.
//
// Threads: lives on the daemon's thread; use it there.

#include <QDBusConnection>
#include <QHash>
#include <QList>
#include <QObject>
#include <functional>
#include <optional>

namespace zuno::daemonlink {

class ZUNOCallerUids : public QObject {
    Q_OBJECT
public:
    // Gets the caller's user id, or nothing when the bus does not know the caller (it left).
    using Then = std::function<void(std::optional<uint> uid)>;
    // Told of a known caller that has left the bus (its unique name).
    using Left = std::function<void(const QString &caller)>;

    ZUNOCallerUids(const QDBusConnection &connection, Left left, QObject *parent);

    // Calls then at once when caller's user is known, else once the bus has answered.
    void withUid(const QString &caller, Then then);
    // The callers known or being asked about.
    qsizetype count() const { return m_known.size() + m_waiting.size(); }

private slots:
    void nameOwnerChanged(const QString &name, const QString &oldOwner, const QString &newOwner);

private:
    void answered(const QString &caller, std::optional<uint> uid);

    QDBusConnection m_connection;
    Left m_left;
    QHash<QString, uint> m_known;
    QHash<QString, QList<Then>> m_waiting;
};

} // namespace zuno::daemonlink
