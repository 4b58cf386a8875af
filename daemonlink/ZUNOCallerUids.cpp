#include "daemonlink/ZUNOCallerUids.h"

#include "daemonlink/ZUNOBusPeers.h"

#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>

namespace zuno::daemonlink {

ZUNOCallerUids::ZUNOCallerUids(const QDBusConnection &connection, QObject *parent)
    : QObject(parent), m_connection(connection), m_leaving(new QDBusServiceWatcher(this))
{
    m_leaving->setConnection(connection);
    m_leaving->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    connect(m_leaving, &QDBusServiceWatcher::serviceUnregistered, this, [this](const QString &caller) {
        m_known.remove(caller);
        m_leaving->removeWatchedService(caller);
    });
}

void ZUNOCallerUids::withUid(const QString &caller, Then then)
{
    const auto known = m_known.constFind(caller);
    if (known != m_known.constEnd()) {
        then(known.value());
        return;
    }
    auto waiting = m_waiting.find(caller);
    if (waiting != m_waiting.end()) {
        waiting->append(std::move(then));
        return;
    }
    m_waiting.insert(caller, {std::move(then)});
    // Watch before asking, so that a caller who leaves after the answer is forgotten.
    m_leaving->addWatchedService(caller);
    const QDBusPendingCall pending =
        m_connection.asyncCall(ZUNOBusPeers::busCall(QStringLiteral("GetConnectionUnixUser"), caller));
    auto *watcher = new QDBusPendingCallWatcher(pending, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, caller] {
        watcher->deleteLater();
        const QDBusPendingReply<uint> reply = *watcher;
        answered(caller, reply.isValid() ? std::optional<uint>(reply.value()) : std::nullopt);
    });
}

void ZUNOCallerUids::answered(const QString &caller, std::optional<uint> uid)
{
    if (uid)
        m_known.insert(caller, *uid);
    else
        m_leaving->removeWatchedService(caller);
    const QList<Then> waiting = m_waiting.take(caller);
    for (const Then &then : waiting)
        then(uid);
}

} // namespace zuno::daemonlink
