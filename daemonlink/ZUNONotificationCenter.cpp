/*
 * Shares one proxy of the daemon's centre across the process and sends posts through it. cached()
 * answers the held proxy or fetches one, and once it has stored a fetched proxy it has
 * watchOwner() follow the daemon's name. A change of owner leads to handleProxyDisconnect(), a
 * failed guarded post to drop(). cachedProxy is read and written under cacheMutex, which is not
 * held while the bus is asked for the daemon.
 */
#include "daemonlink/ZUNONotificationCenter.h"

#include "daemonlink/ZUNOBusPeers.h"
#include "daemonlink/ZUNOLinkLog.h"
#include "daemonlink/ZUNOLinkProtocol.h"
#include "platform/RunLoop.h"

#include <QCoreApplication>
#include <QDBusServiceWatcher>
#include <QPointer>
#include <mutex>
#include <utility>

namespace zuno::daemonlink {

namespace {

std::mutex cacheMutex;
ZUNONotificationCenter::Proxy cachedProxy;
// Watches the owner of the centre's name on the cached proxy's connection; lives on the main
// thread and is only touched there.
QPointer<QDBusServiceWatcher> ownerWatcher;

// Makes the main thread watch the daemon's name on the connection that filled the cache.
void watchOwner(const QDBusConnection &connection)
{
    // Without an application object nothing is watched, so a stale proxy stays cached until a
    // failed post drops it or the cache is reset.
    QCoreApplication *application = QCoreApplication::instance();
    if (!application)
        return;
    auto watch = [application, connection] {
        // The cache may be filled many times on one connection; the watcher already there goes on
        // serving it.
        if (ownerWatcher && ownerWatcher->connection().name() == connection.name())
            return;
        delete ownerWatcher;
        ownerWatcher = new QDBusServiceWatcher(CenterName, connection,
                                               QDBusServiceWatcher::WatchForOwnerChange, application);
        QObject::connect(ownerWatcher, &QDBusServiceWatcher::serviceOwnerChanged, ownerWatcher,
                         [] { ZUNONotificationCenter::handleProxyDisconnect(); });
    };
    platform::RunLoop::post(application, watch, platform::RunLoop::Hop::NowOnMain);
}

// The cached proxy; when there is none, fetch() fills it (outside the lock: a fetch asks the bus).
template <typename Fetch> ZUNONotificationCenter::Proxy cached(Fetch fetch)
{
    {
        std::lock_guard lock(cacheMutex);
        if (cachedProxy)
            return cachedProxy;
    }
    ZUNONotificationCenter::Proxy proxy = fetch();
    if (!proxy)
        return nullptr;
    {
        // Another thread may have filled the cache during the fetch. Its proxy wins and this one
        // is discarded, so that all callers share the same one.
        std::lock_guard lock(cacheMutex);
        if (cachedProxy)
            return cachedProxy;
        cachedProxy = proxy;
    }
    watchOwner(proxy->connection());
    return proxy;
}

void logUndelivered(const QString &name, const ZUNOError &error)
{
    ZUNO_LINK_ERROR(
        QStringLiteral("Unable to send notification [%1] - %2.").arg(name, error.localizedDescription()));
}

// Puts proxy in the cache and answers the one it held, for its caller to let go after the lock
// (a proxy's end lets go of its connection).
ZUNONotificationCenter::Proxy replaceCached(ZUNONotificationCenter::Proxy proxy)
{
    std::lock_guard lock(cacheMutex);
    return std::exchange(cachedProxy, std::move(proxy));
}

// Empties the cache when it still holds proxy.
void drop(const ZUNONotificationCenter::Proxy &proxy)
{
    // Declared before the lock so that it is destroyed after it: the proxy's last reference then
    // goes with the mutex already released.
    ZUNONotificationCenter::Proxy dropped;
    std::lock_guard lock(cacheMutex);
    // Compares pointers, so a newer proxy that another thread has cached since the failure
    // survives.
    if (cachedProxy == proxy)
        dropped = std::exchange(cachedProxy, nullptr);
}

} // namespace

ZUNONotificationCenter::Proxy
ZUNONotificationCenter::centerFromDaemonWithName(const QString &registeredName,
                                                 const QDBusConnection &connection)
{
    ZUNOError error;
    const QString owner = ZUNOBusPeers::nameOwner(connection, registeredName, &error);
    if (!owner.isEmpty())
        return std::make_shared<ZUNONotificationCenterProxy>(connection, owner);
    // An empty owner without an error only means that nobody holds the name, which is not logged.
    if (!error.isNull())
        ZUNOLinkLog::instance().debug(
            QStringLiteral("centerFromDaemonWithName failed: %1").arg(error.localizedDescription()));
    return nullptr;
}

ZUNONotificationCenter::Proxy ZUNONotificationCenter::centerFromDaemon()
{
    return centerFromDaemonWithName(CenterName);
}

ZUNONotificationCenter::Proxy ZUNONotificationCenter::defaultCenter()
{
    return cached([] { return centerFromDaemon(); });
}

ZUNONotificationCenter::Proxy ZUNONotificationCenter::defaultCenterForName(const QString &registeredName)
{
    return cached([&registeredName] { return centerFromDaemonWithName(registeredName); });
}

void ZUNONotificationCenter::handleProxyDisconnect()
{
    // The fetch runs before replaceCached() takes the lock. When the daemon has gone it gives
    // null, which empties the cache; the change of owner at its return fills it again.
    replaceCached(centerFromDaemon());
}

void ZUNONotificationCenter::resetDefaultCenter()
{
    replaceCached(nullptr);
}

void ZUNONotificationCenter::postNotificationName(const QString &name)
{
    if (const Proxy proxy = defaultCenter())
        proxy->postNotificationName(name, {}, PostOptions);
}

bool ZUNONotificationCenter::postNotificationNameOnce(const QString &name, const QVariantMap &userInfo)
{
    const Proxy proxy = defaultCenter();
    if (!proxy)
        return false;
    ZUNOError error;
    if (proxy->postNotificationName(name, userInfo, PostOptions, &error))
        return true;
    drop(proxy);
    logUndelivered(name, error);
    return false;
}

void ZUNONotificationCenter::postNotificationName(const QString &name, const QVariantMap &userInfo,
                                                  quint32 options) const
{
    // After a daemon restart, for example, attempt 0 fails on the stale proxy and drops it, and
    // attempt 1 fetches one bound to the new owner. With no daemon at all, both attempts get null
    // and the loop falls through to the last log line.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const Proxy proxy = defaultCenter();
        if (!proxy)
            continue;
        ZUNOError error;
        if (proxy->postNotificationName(name, userInfo, options, &error))
            return;
        drop(proxy);
        // A second attempt after an error that leaves delivery open could make observers handle
        // the notification twice.
        if (!ZUNOLinkProtocol::provesNonDelivery(error)) {
            logUndelivered(name, error);
            return;
        }
    }
    ZUNO_LINK_ERROR(QStringLiteral("Unable to send notification [%1] - daemon not available.").arg(name));
}

} // namespace zuno::daemonlink
