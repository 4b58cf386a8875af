/*
 * Turns a secondary click on a plug-in's row into that plug-in's own popup menu. mousePressEvent
 * sorts the presses: a secondary one goes to rightMouseDown and does not reach QListView, so it
 * leaves the selection alone, while the others are handled as usual. The menu is kept in a member,
 * since popup returns while the menu is still open.
 */
#include "catalog/app/OVTableView.h"

#include "catalog/sdk/AppServices.h"
#include "catalog/sdk/OVPluginProtocol.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>

namespace ovane {

OVTableView::OVTableView(QWidget *parent) : QListView(parent)
{
    setObjectName(QStringLiteral("OVTableView"));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    // Holds because the row painter answers one fixed height; rows of differing heights would need
    // this off.
    setUniformItemSizes(true);
}

OVTableView::~OVTableView() = default;

int OVTableView::rowAtPoint(const QPoint &point) const
{
    const QModelIndex index = indexAt(point);
    return index.isValid() ? index.row() : -1;
}

void OVTableView::mousePressEvent(QMouseEvent *event)
{
    // Control (Meta in the kit's key mapping) with the one button is the right click.
    if (event->button() == Qt::RightButton ||
        (event->button() == Qt::LeftButton && event->modifiers().testFlag(Qt::MetaModifier))) {
        rightMouseDown(event);
        return;
    }
    QListView::mousePressEvent(event);
}

void OVTableView::contextMenuEvent(QContextMenuEvent *event)
{
    // The press has opened the menu already.
    event->accept();
}

void OVTableView::rightMouseDown(QMouseEvent *event)
{
    event->accept();
    m_menu.reset();
    AppServices *services = AppServices::instance();
    if (!services)
        return;
    // The event's position is already in viewport coordinates, as indexAt expects.
    const auto plugin = services->pluginForRow(rowAtPoint(event->position().toPoint()));
    if (!plugin || !plugin->implements(OVPluginProtocol::ContextMenu))
        return;
    m_menu = plugin->menuForRightClickWithEvent(event);
    if (m_menu)
        m_menu->popup(event->globalPosition().toPoint());
}

} // namespace ovane
