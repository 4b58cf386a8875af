#include "daemonlink/ZUNOCallerUids.h"

#include "daemonlink/ZUNOBusPeers.h"

#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace zuno::daemonlink {

namespace {

const QString BusService = QStringLiteral("org.freedesktop.DBus");
const QString BusPath = QStringLiteral("/org/freedesktop/DBus");
// Only names left without an owner (the third argument empty): callers leaving.
const QStringList LosingTheirOwner = {QString(), QString(), QStringLiteral("")};

} // namespace

ZUNOCallerUids::ZUNOCallerUids(const QDBusConnection &connection, Left left, QObject *parent)
    : QObject(parent), m_connection(connection), m_left(std::move(left))
{
    m_connection.connect(BusService, BusPath, BusService, QStringLiteral("NameOwnerChanged"),
                         LosingTheirOwner, QString(), this,
                         SLOT(nameOwnerChanged(QString, QString, QString)));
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
    // A caller that leaves after the bus has answered is seen leaving (the subscription stands
    // from the start); one that left before is unknown to the bus.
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
    const QList<Then> waiting = m_waiting.take(caller);
    for (const Then &then : waiting)
        then(uid);
}

void ZUNOCallerUids::nameOwnerChanged(const QString &name, const QString &, const QString &newOwner)
{
    if (!newOwner.isEmpty() || !m_known.remove(name))
        return;
    if (m_left)
        m_left(name);
}

} // namespace zuno::daemonlink
