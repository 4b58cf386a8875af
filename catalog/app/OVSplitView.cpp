/*
 * Two child panes are laid out on either side of m_position, and a narrow handle widget over the
 * divider turns mouse drags into new positions. A drag passes through the controller's limits and
 * then setPosition, which settles the collapsed state before laying out. A resize takes another
 * path: the controller sets the panes' frames itself and only the handle is placed here.
 */
#include "catalog/app/OVSplitView.h"

#include "catalog/app/OVSplitViewController.h"

#include <QMouseEvent>
#include <QResizeEvent>

namespace ovane {

namespace {
// The divider has no thickness; the user grabs it by a strip this wide centred on it.
constexpr int kHandleWidth = 6;
} // namespace

OVSplitView::OVSplitView(QWidget *parent) : QWidget(parent), m_handle(new QWidget(this))
{
    m_handle->setObjectName(QStringLiteral("dividerHandle"));
    m_handle->setCursor(Qt::SplitHCursor);
    m_handle->installEventFilter(this);
}

void OVSplitView::setPanes(QWidget *sidebar, QWidget *content)
{
    m_sidebar = sidebar;
    m_content = content;
    sidebar->setParent(this);
    content->setParent(this);
    m_handle->raise();
    adjustSubviews();
}

void OVSplitView::setPosition(double position)
{
    // Called before anything changes, so the controller sees the old collapsed state and the old
    // sidebar width.
    if (m_controller)
        m_controller->splitViewWillResizeSubviews();
    const bool wasCollapsed = m_collapsed;
    m_collapsed = position <= 0 && m_controller && m_controller->canCollapseSidebar();
    m_position = m_collapsed ? 0.0 : position;
    // The controller's call above still found the sidebar collapsed and left it hidden, so
    // reopening has to show it here.
    if (wasCollapsed && !m_collapsed && m_sidebar)
        m_sidebar->show();
    adjustSubviews();
}

void OVSplitView::adjustSubviews()
{
    if (!m_sidebar || !m_content)
        return;
    const int height = this->height();
    if (m_collapsed) {
        m_sidebar->hide();
        m_content->setGeometry(0, 0, width(), height);
    } else {
        const int divider = int(m_position);
        m_sidebar->setGeometry(0, 0, divider, height);
        const int contentX = int(m_position + dividerThickness());
        m_content->setGeometry(contentX, 0, width() - contentX, height);
    }
    placeHandle();
}

void OVSplitView::placeHandle()
{
    // Centred on the divider: at position 215 the strip covers x 212 to 217.
    m_handle->setGeometry(int(m_position) - kHandleWidth / 2, 0, kHandleWidth, height());
    m_handle->setVisible(!m_collapsed);
    m_handle->raise();
}

void OVSplitView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A widget's first resize has an invalid old size, which gives no change to share, so the
    // panes are laid out from m_position.
    if (m_controller && m_sidebar && m_content && event->oldSize().isValid()) {
        m_controller->splitViewWillResizeSubviews();
        m_controller->resizeSubviewsWithOldSize(event->oldSize());
        placeHandle();
        return;
    }
    adjustSubviews();
}

bool OVSplitView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_handle)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        m_dragging = static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton;
        return m_dragging;
    case QEvent::MouseMove:
        if (!m_dragging || !m_controller)
            return false;
        // The event's position is relative to the handle, which itself moves during the drag, so
        // it is mapped to the split first.
        setPosition(m_controller->constrainSplitPosition(
            m_handle->mapToParent(static_cast<QMouseEvent *>(event)->position()).x(),
            width() - dividerThickness()));
        return true;
    case QEvent::MouseButtonRelease:
        m_dragging = false;
        return true;
    default:
        return false;
    }
}

} // namespace ovane
