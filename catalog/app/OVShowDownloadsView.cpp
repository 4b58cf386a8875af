/*
 * A toolbar button paints the number of queued items into its icon and opens or closes a popover
 * holding the installer queue's view. Notifications drive it: count changes are posted to the run
 * loop before they touch the button, while toggle and resize notifications act directly. m_popover
 * is the only record of whether the pane is open, and it turns null by itself when the window is
 * deleted. m_badgeNumber has to be set before setButtonImage runs, because that method reads it to
 * decide whether to paint a number. Showing and hiding also keep the menu action's text in step
 * and post a notification of their own.
 */
#include "catalog/app/OVShowDownloadsView.h"

#include "catalog/app/OVAttachedPopover.h"
#include "catalog/engine/InstallerQueue.h"
#include "catalog/sdk/AppServices.h"
#include "catalog/sdk/OvaneNotifications.h"
#include "platform/NotificationCenter.h"
#include "platform/RunLoop.h"

#include <QAction>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScreen>
#include <QToolButton>

using zuno::platform::Notification;
using zuno::platform::NotificationCenter;
using zuno::platform::RunLoop;

namespace ovane {

namespace {

const QString kShowDownloads = QStringLiteral("Show Downloads");
const QString kHideDownloads = QStringLiteral("Hide Downloads");

} // namespace

OVShowDownloadsView::OVShowDownloadsView() : OVToolbarItem(ItemIdentifier)
{
    auto *container = new QWidget;
    container->setFixedSize(60, 40);
    m_button = new QToolButton(container);
    m_button->setGeometry(0, 0, 60, 38);
    m_button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_button->setIconSize(QSize(32, 32));
    m_button->setAutoRaise(true);
    m_button->setAccessibleDescription(QStringLiteral("downloads"));
    m_button->setToolTip(kShowDownloads);
    setButtonImage(QStringLiteral("download_button"));
    connect(m_button, &QToolButton::clicked, this, &OVShowDownloadsView::togglePopover);
    setView(container);

    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.addObserver(ProgressButtonUpdateNotification, nullptr, this,
                       [this](const Notification &notification) {
                           // The count is read here and captured by value, so the posted call does
                           // not need the notification any more. A notification without the value
                           // gives 0, which clears the badge.
                           const int count = notification.userInfo.value(NotificationObjectKey).toInt();
                           RunLoop::post(this, [this, count] { updateProgressButton(count); });
                       });
    center.addObserver(ProgressButtonClearNotification, nullptr, this, [this](const Notification &) {
        RunLoop::post(this, [this] { clearProgressButton(); });
    });
    center.addObserver(ToggleDownloadsWindowNotification, nullptr, this,
                       [this](const Notification &) { togglePopover(); });
    center.addObserver(WindowMainResizeNotification, nullptr, this,
                       [this](const Notification &) { mainWindowResized(); });
}

OVShowDownloadsView::~OVShowDownloadsView()
{
    // Deleting a null pointer does nothing, so this also holds when no pane is open.
    delete m_popover.data();
}

OVAttachedPopover *OVShowDownloadsView::popover() const
{
    return m_popover;
}

void OVShowDownloadsView::setButtonImage(const QString &name)
{
    m_imageName = name;
    QIcon icon = iconNamed(name);
    // A count of 0 leaves the plain image, and a null icon is set as it is, since there would be
    // nothing to paint on.
    if (m_badgeNumber != 0 && !icon.isNull()) {
        // The button shows its image only; the count is painted into it.
        QPixmap pixmap = icon.pixmap(m_button->iconSize());
        QPainter painter(&pixmap);
        QFont font = painter.font();
        font.setPixelSize(11);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(Qt::white);
        // The number is centred in the top right quarter: a pixmap 32 wide and 32 high gives a 16
        // by 16 rectangle starting at x 16, y 0.
        painter.drawText(QRect(pixmap.width() / 2, 0, pixmap.width() / 2, pixmap.height() / 2),
                         Qt::AlignCenter, QString::number(m_badgeNumber));
        icon = QIcon(pixmap);
    }
    m_button->setIcon(icon);
}

void OVShowDownloadsView::updateProgressButton(int count)
{
    // Stored before the image is set, since setButtonImage paints this value and not an argument.
    m_badgeNumber = count;
    if (count == 0) {
        clearProgressButton();
        return;
    }
    // The button style is icon only, so this text is not drawn; the visible number is the one
    // painted into the image.
    m_button->setText(QStringLiteral("     %1").arg(count));
    setButtonImage(QStringLiteral("download_button_number"));
}

void OVShowDownloadsView::clearProgressButton()
{
    m_badgeNumber = 0;
    m_button->setText(QStringLiteral(""));
    setButtonImage(QStringLiteral("download_button"));
}

void OVShowDownloadsView::togglePopover()
{
    if (m_popover)
        hidePopover();
    else
        showPopover();
}

void OVShowDownloadsView::mainWindowResized()
{
    // Checked first because a bare toggle would open the pane on a resize while it is closed.
    if (m_popover)
        togglePopover();
}

void OVShowDownloadsView::animatePopoverAlphaTo(double alpha, int durationMs)
{
    if (!m_popover)
        return;
    // No start value is given, so the fade begins at the window's current opacity. The popover is
    // the animation's parent, so deleting the window in mid-fade takes the animation with it.
    auto *animation = new QPropertyAnimation(m_popover, "windowOpacity", m_popover);
    animation->setDuration(durationMs);
    animation->setEndValue(alpha);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void OVShowDownloadsView::showPopover()
{
    AppServices *services = AppServices::instance();
    const auto pane = services ? services->installerQueuePlugin() : nullptr;
    QWidget *paneView = pane ? pane->view() : nullptr;
    // Without a view nothing is shown, no notification is posted and the menu text stays. Past
    // this point services cannot be null, because the view was reached through it.
    if (!paneView)
        return;
    QWidget *window = services->window() ? services->window() : m_button->window();
    // The middle of the button's bottom edge in screen coordinates: for the 60 by 38 button that
    // is the local point (30, 38).
    const QPoint anchor = m_button->mapToGlobal(QPoint(m_button->width() / 2, m_button->height()));
    paneView->setGeometry(QRect(QPoint(0, 0), PaneSize));
    const QScreen *screen = m_button->screen();
    // The side is chosen from the anchor's x, half the pane's width (340 / 2 = 170) and the usable
    // screen area, which is an empty rectangle when no screen is known.
    const OVAttachedPopover::Side side = OVAttachedPopover::sideForAnchor(
        anchor.x(), PaneSize.width() / 2.0, screen ? screen->availableGeometry() : QRect());
    m_popover = new OVAttachedPopover(paneView, anchor, window, side, 0);
    m_popover->setBorderWidth(2.0);
    m_popover->setViewMargin(8.0);
    m_popover->setBackgroundColor(Qt::white);
    m_popover->setArrowHeight(10.0);
    // Fully transparent before show(), so that the fade to 1.0 below starts from nothing and the
    // window does not flash up first.
    m_popover->setWindowOpacity(0.0);
    m_popover->setNextResponder(window);
    m_popover->show();
    animatePopoverAlphaTo(1.0, FadeDurationMs);
    m_popover->activateWindow();
    if (const auto queue = std::dynamic_pointer_cast<InstallerQueue>(pane))
        queue->refreshTable();
    NotificationCenter::defaultCenter().post(ShowDownloadsWindowNotification);
    if (QAction *item = services->showDownloads())
        item->setText(kHideDownloads);
}

void OVShowDownloadsView::hidePopover()
{
    animatePopoverAlphaTo(0.0, FadeDurationMs);
    // The window goes without waiting for the fade; the pane's view goes back to the pane.
    m_popover->takeContent();
    m_popover->hide();
    // The delete also resets the QPointer, which is what makes the next togglePopover open the
    // pane again.
    delete m_popover.data();
    AppServices *services = AppServices::instance();
    // Unlike in showPopover, services may be null here, so the button's own window is the fallback
    // for taking the activation back.
    QWidget *window = services && services->window() ? services->window() : m_button->window();
    if (window)
        window->activateWindow();
    NotificationCenter::defaultCenter().post(HideDownloadsWindowNotification);
    if (QAction *item = services ? services->showDownloads() : nullptr)
        item->setText(kShowDownloads);
}

} // namespace ovane
