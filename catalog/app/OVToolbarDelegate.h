#pragma once
// The catalog window's toolbar items, built once and kept: navigation, the status item, the
// search field and the downloads button, with flexible spaces between them. The window's
// QToolBar gets them through installInToolbar; a look-up by identifier always answers the
// same instance. Main thread (the status item it hands out may be called from any thread).

#include "catalog/sdk/OVToolbarDelegateInterface.h"

#include <QObject>
#include <QStringList>
#include <memory>
#include <vector>

class QMainWindow;
class QToolBar;
class QWidget;

namespace ovane {

class OVITunesToolBarItem;
class OVTogglePluginsView;
class OVToolbarItem;

class OVToolbarDelegate : public QObject, public OVToolbarDelegateInterface {
    Q_OBJECT
public:
    static inline const QString FlexibleSpaceItemIdentifier = QStringLiteral("FlexibleSpaceItem");

    OVToolbarDelegate();
    ~OVToolbarDelegate() override;

    // The status item.
    OVStatusItemInterface *itunesToolBarItem() override;
    OVITunesToolBarItem *statusItem() const { return m_itunesToolBarItem; }

    QStringList toolbarDefaultItemIdentifiers() const;
    // The kept item of that identifier; none for any other.
    OVToolbarItem *itemForItemIdentifier(const QString &identifier) const;
    // No other items may be added, and none is selectable.
    QStringList toolbarAllowedItemIdentifiers() const { return {}; }
    QStringList toolbarSelectableItemIdentifiers() const { return {}; }
    const std::vector<std::unique_ptr<OVToolbarItem>> &toolBarItems() const { return m_toolBarItems; }

    // Posts "com.zunosoftware.tpcnn" with the delegate as sender.
    void togglePlugins();
    // The item that shows whether the sidebar is open; none unless set. Not owned.
    void setPluginItem(OVTogglePluginsView *item) { m_pluginItem = item; }
    // The sidebar's width: above 200 the item shows the CLOSE image, else the OPEN one.
    void monitorPluginWindow(double sidebarWidth);

    // Fills a window's toolbar with the items in display order.
    void installInToolbar(QToolBar *toolbar);
    // A new toolbar of that identifier, filled, at the window's top, which owns it: no
    // customisation (no context menu, its view toggle disabled).
    QToolBar *installInWindow(QMainWindow *window, const QString &identifier);
    // The keyboard focus order from the search field through the navigation buttons (back,
    // forward, home) to next; nothing without the navigation item.
    void chainNavigationFocus(QWidget *searchField, QWidget *next) const;

private:
    std::vector<std::unique_ptr<OVToolbarItem>> m_toolBarItems;
    OVITunesToolBarItem *m_itunesToolBarItem = nullptr;
    OVTogglePluginsView *m_pluginItem = nullptr;
};

} // namespace ovane
