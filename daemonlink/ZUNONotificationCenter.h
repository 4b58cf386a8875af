#pragma once
// The daemon link's notification centre, client half: the process's one cached proxy of the
// daemon's centre, fetched on demand and emptied after a failure, and the guarded post. The
// server half, which the daemon vends, is ZUNONotificationServer.
//
// How a client uses the link: fetch the centre (defaultCenter(), or centerFromDaemon() for a
// fresh proxy); export a ZUNODaemonObserver with its handlers on the proxy's connection and
// register it per name through a ZUNODaemonSubscription, which registers it again with every
// daemon that takes the centre's name; post through the proxy; remove the registration when
// leaving. Posts return only when the daemon has called every observer of
// the name, so a program posts from background threads or asynchronously.
//
// Threads: every operation may be called from any thread; the cache is read and replaced under
// one lock. Failures go to ZUNOLinkLog.

#include "daemonlink/ZUNODaemonMessages.h"
#include "daemonlink/ZUNONotificationCenterProxy.h"

#include "platform/Buses.h"

#include <memory>

namespace zuno::daemonlink {

class ZUNONotificationCenter {
public:
    using Proxy = std::shared_ptr<ZUNONotificationCenterProxy>;

    // A client-half centre: no observers, no connection of its own.
    ZUNONotificationCenter() = default;

    // The centre vended under registeredName on connection, bound to its owner now; null when
    // nobody vends it (or the bus cannot be asked: "centerFromDaemonWithName failed: %@" to
    // the debug log).
    static Proxy centerFromDaemonWithName(const QString &registeredName,
                                          const QDBusConnection &connection = platform::daemonBus());
    // centerFromDaemonWithName(CenterName): always a fresh fetch.
    static Proxy centerFromDaemon();
    // The cached proxy, filled from centerFromDaemon() while empty (a null result leaves it
    // empty, so the next call tries again).
    static Proxy defaultCenter();
    // The same cache, filled from registeredName while empty: the cache holds one proxy,
    // whichever name filled it.
    static Proxy defaultCenterForName(const QString &registeredName);
    // Replaces the cached proxy by a fresh centerFromDaemon(); called whenever the owner of the
    // cached proxy's name changes (the daemon went, came or restarted).
    static void handleProxyDisconnect();
    // Empties the cache (tests; a new bus).
    static void resetDefaultCenter();

    // Posts through defaultCenter() once; a failure is dropped silently.
    static void postNotificationName(const QString &name);
    // Posts through defaultCenter() once and never again, for what must not arrive twice (an
    // agent's answers): nothing without a daemon (its absence is its watcher's to tell); a post
    // that failed, or that the daemon did not answer within CallTimeoutMs, is logged as the
    // error trace "Unable to send notification [%@] - %@." and empties the cache. True when
    // the daemon has handled the post.
    static bool postNotificationNameOnce(const QString &name, const QVariantMap &userInfo);

    // The guarded post: at most two attempts, the second only when the first proved that nothing
    // was delivered (no proxy, or ZUNOLinkProtocol::provesNonDelivery); each attempt fetches a
    // proxy into the empty cache, and a failure empties it. After two failed attempts the error
    // trace "Unable to send notification [%@] - daemon not available."; after a failure that may
    // have delivered, "Unable to send notification [%@] - %@." and no second attempt.
    void postNotificationName(const QString &name, const QVariantMap &userInfo,
                              quint32 options = PostOptions) const;
};

} // namespace zuno::daemonlink
