/*
 * Watches the centre's well-known name and passes each owner change on as a signal, dropping the
 * service name because it is the one watched.
 */
#include "daemonlink/ZUNODaemonPresence.h"

#include "daemonlink/ZUNODaemonMessages.h"

#include <QDBusServiceWatcher>

namespace zuno::daemonlink {

ZUNODaemonPresence::ZUNODaemonPresence(const QDBusConnection &connection, QObject *parent)
    : QObject(parent), m_watcher(std::make_unique<QDBusServiceWatcher>(
                           CenterName, connection, QDBusServiceWatcher::WatchForOwnerChange))
{
    connect(m_watcher.get(), &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &oldOwner, const QString &newOwner) {
                emit ownerChanged(oldOwner, newOwner);
            });
}

// Defined here, where QDBusServiceWatcher is a complete type, as unique_ptr needs to delete it.
ZUNODaemonPresence::~ZUNODaemonPresence() = default;

} // namespace zuno::daemonlink
