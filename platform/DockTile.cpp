#include "platform/DockTile.h"

namespace zuno::platform {

DockTile::DockTile(QObject *parent) : QObject(parent) {}

void DockTile::setBadgeLabel(const QString &label)
{
    m_badgeLabel = label;
}

} // namespace zuno::platform
