/*
 * Keeps a list of (name, selector) pairs and registers them again whenever the watcher reports a
 * new owner. observe() and forget() edit the list first and then call the centre they are given,
 * so the list does not depend on that call succeeding. A renewal sends one asynchronous call per
 * pair; the callbacks share a countdown and the first error, and the last one reports a single
 * outcome.
 */
#include "daemonlink/ZUNODaemonSubscription.h"

#include "daemonlink/ZUNODaemonObserver.h"

#include <QDBusServiceWatcher>

namespace zuno::daemonlink {

ZUNODaemonSubscription::ZUNODaemonSubscription(ZUNODaemonObserver &observer, QObject *parent)
    : QObject(parent), m_observer(observer),
      m_watcher(new QDBusServiceWatcher(observer.daemonName(), observer.connection(),
                                        QDBusServiceWatcher::WatchForOwnerChange, this))
{
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &newOwner) {
                // An empty new owner means the name was released, leaving nobody to register with.
                if (!newOwner.isEmpty())
                    renew(newOwner);
            });
}

bool ZUNODaemonSubscription::observe(const Proxy &center, const QString &name, const QString &selector,
                                     ZUNOError *error)
{
    const QPair<QString, QString> entry(name, selector);
    if (!m_names.contains(entry))
        m_names << entry;
    return center && center->addDaemonObserver(m_observer, selector, name, error);
}

bool ZUNODaemonSubscription::forget(const Proxy &center, const QString &name, ZUNOError *error)
{
    m_names.removeIf([&name](const QPair<QString, QString> &entry) { return entry.first == name; });
    // Without a centre there is nothing to remove, so that counts as success.
    return !center || center->removeDaemonObserver(m_observer, name, error);
}

void ZUNODaemonSubscription::renew(const QString &owner)
{
    if (m_names.isEmpty())
        return;
    const quint64 renewal = ++m_renewal;
    // Addressed to this owner rather than to the well-known name, so a daemon that takes over
    // meanwhile does not get these calls.
    const Proxy center = std::make_shared<ZUNONotificationCenterProxy>(m_observer.connection(), owner);
    auto unanswered = std::make_shared<qsizetype>(m_names.size());
    auto failure = std::make_shared<ZUNOError>();
    for (const auto &[name, selector] : m_names) {
        center->addDaemonObserverAsync(m_observer.path(), selector, name, this,
                                       [this, renewal, center, unanswered, failure](const ZUNOError &error) {
                                           if (failure->isNull())
                                               *failure = error;
                                           // With three pairs the count goes 2, 1, 0 and the third
                                           // answer reports, unless a later renew() has raised
                                           // m_renewal.
                                           if (--*unanswered > 0 || renewal != m_renewal)
                                               return;
                                           if (!failure->isNull()) {
                                               if (m_failed)
                                                   m_failed(*failure);
                                           } else if (m_registered) {
                                               m_registered(center);
                                           }
                                       });
    }
}

} // namespace zuno::daemonlink
