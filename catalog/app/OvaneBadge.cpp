/*
 * Keeps one count in step in three places: the stored preference, the notification to other
 * processes and the label of this process's Dock tile. The two changing methods store first and
 * then go through announce, because a receiver reads the file again and would find the old count
 * if the post came earlier. A received notification ends in updateDockTile, which only reads and
 * labels, so it never causes another post.
 */
#include "catalog/app/OvaneBadge.h"

#include "catalog/app/OvaneCatalogPreferences.h"
#include "catalog/sdk/AppServices.h"
#include "platform/Buses.h"
#include "platform/DockTile.h"

namespace ovane {

using zuno::ZUNOError;
using zuno::platform::DistributedNotificationCenter;
using zuno::platform::DockTile;

OvaneBadge::OvaneBadge(OvaneCatalogPreferences &preferences, DockTile *ownTile)
    : m_preferences(preferences), m_tile(ownTile), m_hasSessionBus(zuno::platform::locateSessionBus())
{
}

OvaneBadge::~OvaneBadge()
{
    // The observer's lambda holds this, so it must be gone before the object is; a token of 0
    // means nothing was registered.
    if (m_observer)
        DistributedNotificationCenter::defaultCenter().removeObserver(m_observer);
}

qint64 OvaneBadge::badgeQty()
{
    return m_preferences.badgeNumber();
}

void OvaneBadge::setBadgeQty(qint64 quantity)
{
    ZUNOError error;
    if (!m_preferences.setBadgeNumber(quantity, &error))
        AppServices::log(QStringLiteral("Unable to store the badge count %1: %2")
                             .arg(quantity)
                             .arg(error.localizedDescription()));
    announce(quantity);
}

void OvaneBadge::addBadgeQty(qint64 quantity)
{
    qint64 count = 0;
    ZUNOError error;
    if (!m_preferences.addToBadgeNumber(quantity, &count, &error))
        AppServices::log(QStringLiteral("Unable to add %1 to the badge count: %2")
                             .arg(quantity)
                             .arg(error.localizedDescription()));
    // addToBadgeNumber fills count on failure too: with 5 stored and -2 added, 3 is announced
    // whether or not the write succeeded.
    announce(count);
}

void OvaneBadge::updateDockTile(DockTile &tile, qint64 quantity)
{
    tile.setBadgeLabel(quantity == 0 ? QStringLiteral("") : QString::number(quantity));
}

void OvaneBadge::updateDockTile()
{
    updateDockTile(dockTile(), badgeQty());
}

void OvaneBadge::dockUpdateNotify(const zuno::platform::DistributedNotification &)
{
    updateDockTile();
}

bool OvaneBadge::observeBadgeUpdates(ZUNOError *error)
{
    // A second registration would overwrite the token and leave the first one impossible to
    // remove.
    if (m_observer)
        return true;
    m_observer = DistributedNotificationCenter::defaultCenter().addObserver(
        BadgeUpdateNotification,
        [this](const zuno::platform::DistributedNotification &notification) {
            dockUpdateNotify(notification);
        },
        nullptr, error);
    return m_observer != 0;
}

DockTile &OvaneBadge::dockTile()
{
    if (!m_tile) {
        m_ownTile = std::make_unique<zuno::platform::LauncherEntryDockTile>();
        m_tile = m_ownTile.get();
    }
    return *m_tile;
}

void OvaneBadge::announce(qint64 count)
{
    ZUNOError error;
    if (m_hasSessionBus && !DistributedNotificationCenter::defaultCenter().postNotificationName(
                               BadgeUpdateNotification, QString(), {},
                               DistributedNotificationCenter::DeliverImmediately, &error))
        AppServices::log(QStringLiteral("Unable to post %1: %2")
                             .arg(BadgeUpdateNotification, error.localizedDescription()));
    // The label takes the count passed in, not the stored one, so it shows the requested number
    // even after a failed write.
    updateDockTile(dockTile(), count);
}

} // namespace ovane
