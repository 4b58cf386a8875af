#include "plugins/dock_tile/DockTilePlugIn.h"

#include "daemonlink/OvaneBadgeContract.h"
#include "platform/DockTile.h"
#include "platform/IntegerKind.h"
#include "platform/PathMap.h"
#include "platform/PropertyList.h"

#include <QPointer>

namespace zuno::plugins {

using platform::DistributedNotificationCenter;
using platform::DockTile;

namespace {

// The tile of the process, whichever plug-in instance set it; weak, since the dock owns it.
QPointer<DockTile> &dockTileSlot()
{
    static QPointer<DockTile> slot;
    return slot;
}

} // namespace

DockTilePlugIn::~DockTilePlugIn()
{
    stopObserving();
}

void DockTilePlugIn::setDockTile(DockTile *dockTile)
{
    if (!dockTile) {
        stopObserving();
        return;
    }
    dockTileSlot() = dockTile;
    if (!m_observer) {
        // A session without a bus gets no updates; the count read now still shows.
        m_observer = DistributedNotificationCenter::defaultCenter().addObserver(
            daemonlink::OvaneBadgeUpdateNotification,
            [this](const platform::DistributedNotification &notification) { dockUpdateNotify(notification); },
            this);
    }
    updateBadgeNbr(dockTile);
}

void DockTilePlugIn::dockUpdateNotify(const platform::DistributedNotification &)
{
    updateBadgeNbr(dockTileSlot());
}

void DockTilePlugIn::updateBadgeNbr(DockTile *tile)
{
    if (!tile)
        return;
    // The whole file each time: another program (Ovane, the agent) has just replaced it.
    const QVariantMap preferences =
        platform::readPropertyList(platform::mapPath(daemonlink::OvanePreferencesFile)).toMap();
    const qint64 count = platform::variantIntegerValue(preferences.value(daemonlink::OvaneBadgeNbrKey));
    tile->setBadgeLabel(count < 1 ? QStringLiteral("") : QString::number(count));
}

void DockTilePlugIn::stopObserving()
{
    if (!m_observer)
        return;
    DistributedNotificationCenter::defaultCenter().removeObserver(m_observer);
    m_observer = 0;
}

} // namespace zuno::plugins
