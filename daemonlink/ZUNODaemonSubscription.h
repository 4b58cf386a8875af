#pragma once
// A client's registrations with the daemon's centre, renewed whenever the centre's name gets a
// new owner: a daemon that starts or restarts knows no observers, and a client that waits for
// its next post to notice would miss every call meanwhile. Every client of the link registers
// its observer through one of these (the catalog application's link, the agent).
//
// How a client uses it: export its ZUNODaemonObserver, make a subscription for it, and
// observe() each name with its selector through the centre it holds now (null while no daemon
// vends it). From then on the subscription registers the same with every daemon that takes
// the centre's name, asynchronously, and hands the client a proxy of that daemon
// (onRegistered: the client posts through it from then on); a registration that fails goes to
// onFailed. forget() undoes observe() when the client leaves.
//
// Threads: lives on the observer's thread; make, use and destroy it there, before the observer
// goes. observe() and forget() wait for the daemon (it answers a registration at once).

#include "daemonlink/ZUNONotificationCenter.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <functional>

class QDBusServiceWatcher;

namespace zuno::daemonlink {

class ZUNODaemonObserver;

class ZUNODaemonSubscription : public QObject {
public:
    using Proxy = ZUNONotificationCenter::Proxy;
    using Registered = std::function<void(const Proxy &center)>;
    using Failed = std::function<void(const ZUNOError &error)>;

    // Follows the owner of the observer's daemon name on the observer's connection.
    explicit ZUNODaemonSubscription(ZUNODaemonObserver &observer, QObject *parent = nullptr);

    // Registers the observer for name with selector at center now (false with the daemon's
    // error, or without one when center is null) and with every later daemon.
    bool observe(const Proxy &center, const QString &name, const QString &selector,
                 ZUNOError *error = nullptr);
    // Removes the observer's registrations for name at center (when there is one) and renews
    // them no more.
    bool forget(const Proxy &center, const QString &name, ZUNOError *error = nullptr);

    void onRegistered(Registered registered) { m_registered = std::move(registered); }
    void onFailed(Failed failed) { m_failed = std::move(failed); }

private:
    void renew(const QString &owner);

    ZUNODaemonObserver &m_observer;
    // (name, selector), in the order observed.
    QList<QPair<QString, QString>> m_names;
    QDBusServiceWatcher *m_watcher;
    // Counts renewals, so that one overtaken by a later owner reports nothing.
    quint64 m_renewal = 0;
    Registered m_registered;
    Failed m_failed;
};

} // namespace zuno::daemonlink
