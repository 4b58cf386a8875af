#pragma once
// Tells when the daemon's centre gets a new owner on the daemon's bus (a daemon started,
// left or restarted), so that a client can fetch a fresh proxy and register again.
//
// Threads: made and used on a thread with an event loop; the signal comes from it.

#include "platform/Buses.h"

#include <QObject>
#include <memory>

class QDBusServiceWatcher;

namespace zuno::daemonlink {

class ZUNODaemonPresence : public QObject {
    Q_OBJECT
public:
    explicit ZUNODaemonPresence(const QDBusConnection &connection = platform::daemonBus(),
                                QObject *parent = nullptr);
    ~ZUNODaemonPresence() override;

signals:
    // oldOwner or newOwner is empty when there was or is no daemon.
    void ownerChanged(const QString &oldOwner, const QString &newOwner);

private:
    std::unique_ptr<QDBusServiceWatcher> m_watcher;
};

} // namespace zuno::daemonlink
