/*
 * Drives three buttons from two sources and sends their clicks to the current plug-in. A selection
 * notification refreshes the weakly held plug-in, and the web status hub's reports set back and
 * forward from the view's history. Each press locks the plug-in again and asks whether it
 * implements the action before calling it, so without a plug-in or a handler it navigates nowhere.
 */
#include "catalog/app/OVToolbarNavigationView.h"

#include "catalog/sdk/AppServices.h"
#include "catalog/sdk/OVPlugin.h"
#include "catalog/sdk/OVWebStatusHub.h"
#include "catalog/sdk/OVWebView.h"
#include "catalog/sdk/OvaneNotifications.h"
#include "platform/NotificationCenter.h"

#include <QToolButton>

using zuno::platform::Notification;
using zuno::platform::NotificationCenter;

namespace ovane {

namespace {

QToolButton *navigationButton(QWidget *parent, const QRect &frame, const QString &image, const QString &name,
                              const QKeySequence &key)
{
    auto *button = new QToolButton(parent);
    button->setGeometry(frame);
    button->setIcon(OVToolbarItem::iconNamed(image));
    button->setIconSize(QSize(24, 24));
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // The button shows only an icon, so this name is what screen readers have to go by.
    button->setAccessibleName(name);
    button->setShortcut(key);
    return button;
}

} // namespace

OVToolbarNavigationView::OVToolbarNavigationView() : OVToolbarItem(ItemIdentifier)
{
    auto *mainView = new QWidget;
    // The buttons cover 0 to 34, 34 to 68 and 80 to 114, which leaves a gap of 12 before home and
    // one spare pixel at the right.
    mainView->resize(115, 39);
    m_back = navigationButton(mainView, QRect(0, 0, 34, 38), QStringLiteral("back_arrow"),
                              QStringLiteral("back"), QKeySequence(Qt::CTRL | Qt::Key_Left));
    m_forward = navigationButton(mainView, QRect(34, 0, 34, 38), QStringLiteral("forward_arrow"),
                                 QStringLiteral("forward"), QKeySequence(Qt::CTRL | Qt::Key_Right));
    m_home = navigationButton(mainView, QRect(80, 0, 34, 38), QStringLiteral("home_button"),
                              QStringLiteral("home"), QKeySequence(Qt::CTRL | Qt::Key_R));
    connect(m_back, &QToolButton::clicked, this, &OVToolbarNavigationView::backPressed);
    connect(m_forward, &QToolButton::clicked, this, &OVToolbarNavigationView::forwardPressed);
    connect(m_home, &QToolButton::clicked, this, &OVToolbarNavigationView::homePressed);
    setView(mainView);
    setMinSize(mainView->size());
    setMaxSize(mainView->size());

    NotificationCenter::defaultCenter().addObserver(SelectedCellChangedNotification, nullptr, this,
                                                    [this](const Notification &) { selectedCellChanged(); });
    // One handler serves the start, progress and finish of a load, so the buttons follow the
    // history while a page loads. A null view switches back and forward off.
    const auto report = [this](OVWebView *view) {
        monitorWebStatus(view && view->canGoBack(), view && view->canGoForward());
    };
    OVWebStatusHub &hub = OVWebStatusHub::instance();
    connect(&hub, &OVWebStatusHub::progressStarted, this, report);
    connect(&hub, &OVWebStatusHub::progressEstimateChanged, this, report);
    connect(&hub, &OVWebStatusHub::progressFinished, this, report);
}

OVToolbarNavigationView::~OVToolbarNavigationView() = default;

void OVToolbarNavigationView::selectedCellChanged()
{
    AppServices *services = AppServices::instance();
    const auto plugin = services ? services->currentPlugin() : nullptr;
    // Held weakly, so the toolbar does not keep a removed plug-in alive. With no plug-in, or one
    // with an address, the buttons keep their state for now.
    m_currentPlugin = plugin;
    if (plugin && plugin->url().isNull()) {
        m_back->setEnabled(true);
        m_forward->setEnabled(true);
        m_home->setEnabled(true);
    }
}

// Home is switched on just for the plug-in with this identifier, compared without regard to case;
// nothing in this class switches it off.
void OVToolbarNavigationView::monitorWebStatus(bool canGoBack, bool canGoForward)
{
    const auto plugin = currentPlugin();
    if (plugin && plugin->pluginID().compare(ZUNO_OVANE_PLUGIN_ID, Qt::CaseInsensitive) == 0)
        m_home->setEnabled(true);
    m_back->setEnabled(canGoBack);
    m_forward->setEnabled(canGoForward);
}

// The locked pointer keeps the plug-in alive until its handler returns, even if the handler leads
// to its removal from the list.
void OVToolbarNavigationView::backPressed()
{
    const auto plugin = currentPlugin();
    if (plugin && plugin->implements(OVPluginProtocol::NavBack))
        plugin->navigationControlBackClicked();
}

void OVToolbarNavigationView::forwardPressed()
{
    const auto plugin = currentPlugin();
    if (plugin && plugin->implements(OVPluginProtocol::NavForward))
        plugin->navigationControlForwardClicked();
}

void OVToolbarNavigationView::homePressed()
{
    const auto plugin = currentPlugin();
    if (plugin && plugin->implements(OVPluginProtocol::NavHome))
        plugin->navigationControlHomeClicked();
    // Stands outside the test above, so the retry also runs with no plug-in or one without a home
    // action.
    if (AppServices *services = AppServices::instance())
        services->processPendingTasksWaitingForVpp();
}

} // namespace ovane
