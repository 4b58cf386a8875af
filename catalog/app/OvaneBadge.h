#pragma once
// The count on the catalog application's Dock badge: stored in the catalog preferences,
// announced to every program of the session with "com.zunosoftware.ovane.badgeUpdate" (no
// object, no user info; receivers read the file again) and shown as the label of the
// application's own Dock tile ("%ld", no badge for 0, a negative count with its sign).
//
// The application's own tile is a LauncherEntryDockTile made on first use, or the one given.
// In a process without a session bus (platform/Buses.h, locateSessionBus) the count is only
// stored: nothing is posted and the label stays in the process, and no bus is started.
//
// Threads: the thread that made it (the application's main thread, or the only thread of the
// badge command line); the notification observer runs there too.

#include "daemonlink/OvaneBadgeContract.h"
#include "platform/DistributedNotificationCenter.h"

#include <QString>
#include <memory>

namespace zuno::platform {
class DockTile;
}

namespace ovane {

class OvaneCatalogPreferences;

inline const QString &BadgeUpdateNotification = zuno::daemonlink::OvaneBadgeUpdateNotification;

class OvaneBadge {
public:
    // ownTile: the application's own tile (not owned); nullptr makes one on first use.
    explicit OvaneBadge(OvaneCatalogPreferences &preferences, zuno::platform::DockTile *ownTile = nullptr);
    ~OvaneBadge();
    OvaneBadge(const OvaneBadge &) = delete;
    OvaneBadge &operator=(const OvaneBadge &) = delete;

    // The stored count, read afresh.
    qint64 badgeQty();
    // Stores quantity, posts the notification and sets the own tile's label. A count that
    // could not be stored is logged; the post and the label follow all the same.
    void setBadgeQty(qint64 quantity);
    // The same with the stored count plus quantity, added in one step under the lock.
    void addBadgeQty(qint64 quantity);
    // Sets tile's label for quantity.
    static void updateDockTile(zuno::platform::DockTile &tile, qint64 quantity);
    // The own tile's label for the stored count.
    void updateDockTile();
    // The observer of "com.zunosoftware.ovane.badgeUpdate": reads the count again and sets the
    // own tile's label; what the notification carries is not used.
    void dockUpdateNotify(const zuno::platform::DistributedNotification &notification);
    // Observes the notification with dockUpdateNotify from now until the badge goes (the
    // running application, at launch). false, with the reason, when no bus can be reached.
    bool observeBadgeUpdates(zuno::ZUNOError *error = nullptr);

    zuno::platform::DockTile &dockTile();

private:
    void announce(qint64 count);

    OvaneCatalogPreferences &m_preferences;
    zuno::platform::DockTile *m_tile;
    std::unique_ptr<zuno::platform::DockTile> m_ownTile;
    bool m_hasSessionBus;
    zuno::platform::DistributedNotificationCenter::Token m_observer = 0;
};

} // namespace ovane
