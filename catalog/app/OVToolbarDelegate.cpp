/*
 * Builds the toolbar items once in the constructor and lays them out later in an order given by
 * identifiers. installInWindow makes the toolbar, and installInToolbar walks the identifier list,
 * looks each item up and adds its action, or puts an expanding widget where a flexible space
 * stands. An item has a single view, so the items can fill one toolbar at a time.
 */
#include "catalog/app/OVToolbarDelegate.h"

#include "catalog/app/OVITunesToolBarItem.h"
#include "catalog/app/OVSearchBarView.h"
#include "catalog/app/OVShowDownloadsView.h"
#include "catalog/app/OVTogglePluginsView.h"
#include "catalog/app/OVToolbarNavigationView.h"
#include "catalog/sdk/OvaneNotifications.h"
#include "platform/NotificationCenter.h"

#include <QMainWindow>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>

using zuno::platform::Notification;
using zuno::platform::NotificationCenter;

namespace ovane {

OVToolbarDelegate::OVToolbarDelegate()
{
    auto navigation = std::make_unique<OVToolbarNavigationView>();
    // These limits replace the 115 by 39 the item gave itself, so its width may now run from 100
    // to 200 at a height of 40.
    navigation->setMaxSize(QSize(200, 40));
    navigation->setMinSize(QSize(100, 40));
    m_toolBarItems.push_back(std::move(navigation));
    auto status = std::make_unique<OVITunesToolBarItem>();
    // Taken before the move, which empties status. The pointer stays good because the vector moves
    // the owning pointers, not the items.
    m_itunesToolBarItem = status.get();
    m_toolBarItems.push_back(std::move(status));
    auto search = std::make_unique<OVSearchBarView>();
    search->setMaxSize(QSize(200, 40));
    search->setMinSize(QSize(100, 40));
    m_toolBarItems.push_back(std::move(search));
    m_toolBarItems.push_back(std::make_unique<OVShowDownloadsView>());

    NotificationCenter::defaultCenter().addObserver(
        PluginsWidthChangedNotification, nullptr, this, [this](const Notification &notification) {
            monitorPluginWindow(notification.userInfo.value(NotificationObjectKey).toDouble());
        });
}

OVToolbarDelegate::~OVToolbarDelegate() = default;

OVStatusItemInterface *OVToolbarDelegate::itunesToolBarItem()
{
    return m_itunesToolBarItem;
}

QStringList OVToolbarDelegate::toolbarDefaultItemIdentifiers() const
{
    // An identifier that is neither the flexible space nor a kept item's is skipped silently at
    // layout, so a new entry here needs an item in the constructor too.
    return {OVToolbarNavigationView::ItemIdentifier, FlexibleSpaceItemIdentifier,
            OVITunesToolBarItem::ItemIdentifier,     FlexibleSpaceItemIdentifier,
            OVSearchBarView::ItemIdentifier,         OVShowDownloadsView::ItemIdentifier};
}

OVToolbarItem *OVToolbarDelegate::itemForItemIdentifier(const QString &identifier) const
{
    for (const auto &item : m_toolBarItems) {
        if (item->itemIdentifier() == identifier)
            return item.get();
    }
    return nullptr;
}

void OVToolbarDelegate::togglePlugins()
{
    NotificationCenter::defaultCenter().post(TogglePluginsNotification, this);
}

void OVToolbarDelegate::monitorPluginWindow(double sidebarWidth)
{
    // Posted on the main thread by the sidebar as it resizes.
    if (!m_pluginItem)
        return;
    // The fraction is cut off before the comparison: 200.9 becomes 200 and shows OPEN, while 201
    // shows CLOSE.
    m_pluginItem->setImage(int(sidebarWidth) > 200 ? QStringLiteral("hidePluginsButton-CLOSE.png")
                                                   : QStringLiteral("hidePluginsButton-OPEN.png"));
}

void OVToolbarDelegate::installInToolbar(QToolBar *toolbar)
{
    toolbar->setMovable(false);
    toolbar->setFloatable(false);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    for (const QString &identifier : toolbarDefaultItemIdentifiers()) {
        if (identifier == FlexibleSpaceItemIdentifier) {
            auto *space = new QWidget(toolbar);
            // Expanding spaces share the free width and so push the items between them apart.
            space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            toolbar->addWidget(space);
        } else if (OVToolbarItem *item = itemForItemIdentifier(identifier)) {
            toolbar->addAction(item->action());
        }
    }
}

QToolBar *OVToolbarDelegate::installInWindow(QMainWindow *window, const QString &identifier)
{
    auto *toolbar = new QToolBar(identifier, window);
    toolbar->setObjectName(identifier);
    // Also keeps the main window's own menu of toolbars from opening here, which NoContextMenu
    // would pass on to the window.
    toolbar->setContextMenuPolicy(Qt::PreventContextMenu);
    toolbar->toggleViewAction()->setEnabled(false);
    installInToolbar(toolbar);
    window->addToolBar(Qt::TopToolBarArea, toolbar);
    return toolbar;
}

// Qt builds the tab order pair by pair, so the pairs have to run in chain order, each call
// starting where the one before ended.
void OVToolbarDelegate::chainNavigationFocus(QWidget *searchField, QWidget *next) const
{
    auto *navigation = qobject_cast<OVToolbarNavigationView *>(
        itemForItemIdentifier(OVToolbarNavigationView::ItemIdentifier));
    if (!navigation)
        return;
    QWidget::setTabOrder(searchField, navigation->back());
    QWidget::setTabOrder(navigation->back(), navigation->forward());
    QWidget::setTabOrder(navigation->forward(), navigation->home());
    QWidget::setTabOrder(navigation->home(), next);
}

} // namespace ovane
