#pragma once
// The catalog application's Dock tile plug-in: keeps the badge of Ovane's tile at the count
// in the user's catalog preferences (OvaneBadgeNbr of com.zunosoftware.ovane), read afresh at
// every "com.zunosoftware.ovane.badgeUpdate" of the session, so the count shows while Ovane
// does not run. The label is "" below 1, else the count in decimal.
//
// The tile lives in one slot of the process, not owned and held weakly: a tile that has gone
// reads as none, and an update then changes nothing.
//
// Threads: the host's main thread (platform/DockTilePlugIn.h).

#include "platform/DistributedNotificationCenter.h"
#include "platform/DockTilePlugIn.h"

#include <QObject>

namespace zuno::plugins {

class DockTilePlugIn : public QObject, public platform::NSDockTilePlugIn {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID NSDockTilePlugIn_iid)
    Q_INTERFACES(zuno::platform::NSDockTilePlugIn)

public:
    DockTilePlugIn() = default;
    ~DockTilePlugIn() override;

    // With a tile: keeps it in the slot, observes the badge notification and updates the tile
    // at once. With none: stops observing; the slot keeps the tile it had.
    void setDockTile(platform::DockTile *dockTile) override;
    // The observer of the badge notification: updates the slot's tile. What the notification
    // carries is not used.
    void dockUpdateNotify(const platform::DistributedNotification &notification);

    // Sets tile's label for the count the preference file holds now.
    static void updateBadgeNbr(platform::DockTile *tile);

private:
    void stopObserving();

    platform::DistributedNotificationCenter::Token m_observer = 0;
};

} // namespace zuno::plugins
