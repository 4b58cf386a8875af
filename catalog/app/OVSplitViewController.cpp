/*
 * The controller joins the sidebar table, the content scroll area and the split, and answers the
 * split's questions with the rules in OVSplitGeometry. Notifications bring in launch, plug-in
 * changes, toggles and row selections. Opening, collapsing and the end of the toggle animation go
 * through the split's setPosition, which calls back into splitViewWillResizeSubviews before it
 * lays out. That callback records and announces the sidebar's width, so the table's geometry at
 * the time of the call matters. Plug-in views are only lent to the scroll area and must be taken
 * out before it is deleted or given another one.
 */
#include "catalog/app/OVSplitViewController.h"

#include "catalog/app/OVSplitGeometry.h"
#include "catalog/app/OVSplitView.h"
#include "catalog/app/OVTableView.h"
#include "catalog/app/OVTableViewDelegate.h"
#include "catalog/sdk/AppServices.h"
#include "catalog/sdk/OVPluginProtocol.h"
#include "catalog/sdk/OvaneNotifications.h"
#include "platform/NotificationCenter.h"
#include "platform/RunLoop.h"
#include "support/ZUNOSystemInformation.h"

#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>

using zuno::platform::Notification;
using zuno::platform::NotificationCenter;
using zuno::platform::RunLoop;

namespace ovane {

std::atomic<int> OVSplitViewController::s_leftViewWidth{0};

namespace {

// The running system is 10.7, whose content area takes a plug-in's view at its own size.
bool runsOnLion()
{
    try {
        const auto os = zuno::support::ZUNOSystemInformation().currentOperatingSystem();
        return os && os->majorVersion() == 10 && os->minorVersion() == 7;
    } catch (const std::exception &) {
        return false; // no version known: as on any other system
    }
}

} // namespace

OVSplitViewController::OVSplitViewController()
    : m_splitView(new OVSplitView), m_tableView(new OVTableView),
      m_tableDelegate(new OVTableViewDelegate(m_tableView)), m_rightView(new QScrollArea)
{
    m_rightView->setObjectName(QStringLiteral("rightView"));
    m_rightView->setFrameShape(QFrame::NoFrame);
    m_splitView->setController(this);
    m_splitView->setPanes(m_tableView, m_rightView);
    s_leftViewWidth = m_tableView->width();

    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.addObserver(SelectedCellChangedNotification, nullptr, this,
                       [this](const Notification &notification) {
                           selectedCellChanged(notification.userInfo.value(NotificationObjectKey).toInt());
                       });
    center.addObserver(AppWillFinishLaunchingNotification, nullptr, this,
                       [this](const Notification &) { applicationWillFinishLaunching(); });
    center.addObserver(HideLeftTableNotification, nullptr, this,
                       [this](const Notification &) { hideLeftViewWithoutAnimations(); });
    center.addObserver(TogglePluginsNotification, nullptr, this,
                       [this](const Notification &) { toggleLeftView(); });
    // The handler holds a QPointer, not a bare this, and tests it on the main thread, because the
    // controller may be gone by the time the work runs there.
    center.addObserver(PluginsChangedNotification, nullptr, this,
                       [self = QPointer(this)](const Notification &) {
                           RunLoop::runOnMainThreadAndWait([self] {
                               if (self)
                                   self->pluginsChanged();
                           });
                       });
}

OVSplitViewController::~OVSplitViewController()
{
    // If the window has already deleted the split, the panes went with it as its children, so
    // m_rightView must not be touched.
    if (!m_splitView)
        return;
    // The plug-in's view is the plug-in's: take it out before the split goes.
    m_rightView->takeWidget();
    delete m_splitView.data();
}

QWidget *OVSplitViewController::leftView() const
{
    return m_tableView;
}

int OVSplitViewController::pluginCount()
{
    AppServices *services = AppServices::instance();
    // No services object counts as 0 plug-ins, which is not the single plug-in that allows a
    // collapse.
    return services ? int(services->plugins().size()) : 0;
}

bool OVSplitViewController::canCollapseSidebar() const
{
    return OVSplitGeometry::canCollapse(true, pluginCount());
}

double OVSplitViewController::constrainSplitPosition(double proposed, double proposedMaximum) const
{
    return OVSplitGeometry::constrainedPosition(pluginCount(), proposed, proposedMaximum);
}

void OVSplitViewController::splitViewWillResizeSubviews()
{
    // This is the width before the coming layout, since the split calls here first. Observers get
    // it as a double, the static keeps the whole number.
    const int width = m_tableView->width();
    s_leftViewWidth = width;
    NotificationCenter::defaultCenter().post(PluginsWidthChangedNotification, nullptr,
                                             {{NotificationObjectKey, double(width)}});
    if (!m_splitView->isSidebarCollapsed())
        m_tableView->show();
    m_tableDelegate->reloadData();
}

void OVSplitViewController::resizeSubviewsWithOldSize(const QSize &oldSize)
{
    const OVSplitGeometry::SplitFrames frames =
        OVSplitGeometry::resizeSubviews(oldSize.width(), m_splitView->width(), m_rightView->width(),
                                        OVSplitView::dividerThickness(), m_splitView->isSidebarCollapsed());
    const int height = m_splitView->height();
    if (frames.applySidebar)
        m_tableView->setGeometry(int(frames.sidebarX), 0, int(frames.sidebarWidth), height);
    m_rightView->setGeometry(int(frames.contentX), 0, int(frames.contentWidth), height);
    // QRect's right() is x + width - 1, so 1 is added: a sidebar 225 wide at x 0 has right 224 and
    // the divider goes to 225. The variant without layout keeps the split from overwriting the
    // frames just set.
    if (!m_splitView->isSidebarCollapsed())
        m_splitView->setPositionWithoutLayout(m_tableView->geometry().right() + 1);
}

void OVSplitViewController::toggleLeftView()
{
    // A toggle during the animation is dropped; otherwise a second animation would start from a
    // half-way width and compete for the same geometry.
    if (m_animating)
        return;
    const QRect frame = m_tableView->geometry();
    // The table's current width picks the direction: below 200 it grows to 211, from 200 up it
    // shrinks to 1.
    const bool opening = frame.width() < 200;
    const int target = opening ? 211 : 1;
    if (opening)
        m_tableView->show();
    auto *animation = new QPropertyAnimation(m_tableView, "geometry", this);
    animation->setDuration(ToggleDurationMs);
    animation->setStartValue(frame);
    animation->setEndValue(QRect(frame.x(), frame.y(), target, frame.height()));
    m_animating = true;
    // The animation moves only the table. The content and the divider follow once, at the end,
    // through setPosition.
    connect(animation, &QPropertyAnimation::finished, this, [this, target] {
        m_animating = false;
        m_splitView->setPosition(target);
        // Has to come after setPosition. The target of 1 is above 0, so the split does not count
        // as collapsed, and splitViewWillResizeSubviews shows the table again during that call.
        if (target < 210)
            m_tableView->hide();
        m_splitView->update();
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void OVSplitViewController::hideLeftView()
{
    // The same limit of 200 as in toggleLeftView, so the toggle called here can only close the
    // sidebar, or do nothing while an animation runs.
    if (m_tableView->width() >= 200)
        toggleLeftView();
}

void OVSplitViewController::hideLeftViewWithoutAnimations()
{
    // Position 0 collapses the sidebar only if canCollapseSidebar agrees, which takes exactly one
    // plug-in; with another count the split stays uncollapsed and the sidebar is laid out with no
    // width.
    if (!m_splitView->isSidebarCollapsed())
        m_splitView->setPosition(0.0);
}

void OVSplitViewController::unhideSidebar()
{
    // The table gets its width first because setPosition makes splitViewWillResizeSubviews record
    // and announce the table's width; in the other order it would report the old one.
    m_tableView->setGeometry(0, 0, int(OVSplitGeometry::OpenSidebarWidth), m_tableView->height());
    m_splitView->setPosition(OVSplitGeometry::OpenSidebarWidth);
}

void OVSplitViewController::pluginsChanged()
{
    const bool collapsed = m_splitView->isSidebarCollapsed();
    // Only a mismatch is acted on: an open sidebar with one plug-in collapses, a collapsed one
    // with any other count, 0 included, reopens. Otherwise the divider stays where the user left
    // it.
    if (pluginCount() == 1) {
        if (!collapsed)
            hideLeftViewWithoutAnimations();
    } else if (collapsed) {
        unhideSidebar();
    }
}

void OVSplitViewController::applicationWillFinishLaunching()
{
    m_splitView->setPosition(OVSplitGeometry::OpenSidebarWidth);
}

void OVSplitViewController::selectedCellChanged(int row)
{
    AppServices *services = AppServices::instance();
    const auto plugin = services ? services->pluginForRow(row) : nullptr;
    // QScrollArea deletes its old widget when a new one is set, so the previous plug-in's view is
    // released first. With no plug-in for the row the area then stays empty.
    m_rightView->takeWidget();
    if (!plugin)
        return;
    // A plug-in without a URL gets both scroll bars permanently, one with a URL gets none. This is
    // set before the viewport is measured below, because visible bars take room from it.
    const Qt::ScrollBarPolicy scrollers =
        plugin->url().isNull() ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    m_rightView->setHorizontalScrollBarPolicy(scrollers);
    m_rightView->setVerticalScrollBarPolicy(scrollers);
    const bool lion = runsOnLion();
    // Called before view() is asked for, and viewDidAppear after the view is in place; both calls
    // are made even when the plug-in returns no view.
    plugin->viewWillAppear();
    if (QWidget *view = plugin->view()) {
        // Elsewhere the view takes the content area's frame and keeps following it.
        m_rightView->setWidgetResizable(!lion);
        if (!lion)
            view->resize(m_rightView->viewport()->size());
        m_rightView->setWidget(view);
    }
    plugin->viewDidAppear();
}

} // namespace ovane
