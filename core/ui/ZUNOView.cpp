/*
 * Adds event routing and delegate hooks to a plain widget. event() lets Qt's handlers run first
 * and then offers what they left unaccepted to the view controller, while painting goes through
 * drawRect(), which subclasses override. Focus, drag and hover events ask their delegate; without
 * one, focus is kept, a drag is refused and hovering has no further effect.
 */
#include "core/ui/ZUNOView.h"

#include "core/ui/ZUNOBaseViewController.h"

#include <QPaintEvent>
#include <QPainter>

namespace zuno::core {

namespace {

// The events that travel up the chain of responders when a widget leaves them unaccepted.
bool isResponderEvent(const QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
        return true;
    default:
        return false;
    }
}

} // namespace

ZUNOView::ZUNOView(QWidget *parent) : QWidget(parent)
{
    // Matches m_shouldAcceptFirstResponder, which starts as false.
    setFocusPolicy(Qt::NoFocus);
}

ZUNOBaseViewController *ZUNOView::viewController() const
{
    return m_viewController;
}

void ZUNOView::setViewController(ZUNOBaseViewController *controller)
{
    m_viewController = controller;
}

void ZUNOView::setShouldAcceptFirstResponder(bool accept)
{
    m_shouldAcceptFirstResponder = accept;
    // StrongFocus takes the focus both by Tab and by click.
    setFocusPolicy(accept ? Qt::StrongFocus : Qt::NoFocus);
}

bool ZUNOView::becomeFirstResponder()
{
    return !m_firstResponderDelegate || m_firstResponderDelegate->becomeFirstResponder(*this);
}

void ZUNOView::setDrawBorder(bool draw)
{
    m_drawBorder = draw;
    update();
}

void ZUNOView::setDragAndDropDelegate(std::shared_ptr<ZUNODragAndDrop> delegate)
{
    m_dragAndDropDelegate = std::move(delegate);
}

void ZUNOView::setFirstResponderDelegate(std::shared_ptr<ZUNOFirstResponder> delegate)
{
    m_firstResponderDelegate = std::move(delegate);
}

void ZUNOView::setMouseTrackingDelegate(std::shared_ptr<ZUNOMouseTracking> delegate)
{
    m_mouseTrackingDelegate = std::move(delegate);
}

QList<QWidget *> ZUNOView::subviews(const QWidget *view)
{
    QList<QWidget *> result;
    if (!view)
        return result;
    for (QObject *child : view->children()) {
        auto *widget = qobject_cast<QWidget *>(child);
        // The child list also holds objects that are not widgets, such as layouts, and dialogs
        // that are windows with this view as parent; neither counts as a subview.
        if (widget && !widget->isWindow())
            result.append(widget);
    }
    return result;
}

bool ZUNOView::viewContainsView(const QWidget *a, const QWidget *b)
{
    // Climbs from b towards its ancestors and stops after a window, so a view does not contain
    // what lies in a dialog it is the parent of.
    for (const QWidget *view = b; view; view = view->isWindow() ? nullptr : view->parentWidget()) {
        if (view == a)
            return true;
    }
    // The loop has already dealt with any b that is not null, so this is true only when both are
    // null.
    return a == b;
}

bool ZUNOView::event(QEvent *event)
{
    // The base class runs first because its handlers decide whether the event is accepted.
    // Accepting it after the controller has taken it keeps Qt from passing it on to the parent
    // widget.
    const bool handled = QWidget::event(event);
    if (isResponderEvent(event) && !event->isAccepted() && forwardToViewController(event))
        event->accept();
    return handled;
}

bool ZUNOView::forwardToViewController(QEvent *event)
{
    // The pointer is a QPointer, so a destroyed controller reads as null and the event goes on to
    // the parent.
    return m_viewController && m_viewController->responderEvent(event);
}

void ZUNOView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    drawRect(painter, event->rect());
}

void ZUNOView::drawRect(QPainter &painter, const QRect &)
{
    if (!m_drawBorder)
        return;
    painter.setPen(QColor::fromRgbF(0.5, 0.5, 0.5));
    painter.setBrush(Qt::NoBrush);
    // Qt's rectangle outline covers the pixels from 0 to width - 1: the border lies inside.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void ZUNOView::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    if (!becomeFirstResponder())
        clearFocus();
}

void ZUNOView::dragEnterEvent(QDragEnterEvent *event)
{
    const Qt::DropActions offered =
        m_dragAndDropDelegate ? m_dragAndDropDelegate->draggingEntered(event) : Qt::IgnoreAction;
    if (offered == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    // The action the drag proposes wins when the delegate offers it.
    if (offered & event->proposedAction()) {
        event->acceptProposedAction();
        return;
    }
    // Otherwise the first offered action in the order copy, move, link is set: when a move is
    // proposed and the delegate offers copy and link, the drop becomes a copy.
    for (Qt::DropAction action : {Qt::CopyAction, Qt::MoveAction, Qt::LinkAction}) {
        if (offered & action) {
            event->setDropAction(action);
            break;
        }
    }
    event->accept();
}

void ZUNOView::dropEvent(QDropEvent *event)
{
    // The drop counts as refused until the delegate has both prepared and performed it. The tests
    // run in that order and stop at the first refusal, so performDragOperation() is not called
    // after a failed prepare, and concludeDragOperation() follows only a drop that succeeded.
    event->ignore();
    if (!m_dragAndDropDelegate || !m_dragAndDropDelegate->prepareForDragOperation(event) ||
        !m_dragAndDropDelegate->performDragOperation(event))
        return;
    event->accept();
    m_dragAndDropDelegate->concludeDragOperation(event);
}

void ZUNOView::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    if (m_mouseTrackingDelegate)
        m_mouseTrackingDelegate->mouseEntered(event);
}

void ZUNOView::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    if (m_mouseTrackingDelegate)
        m_mouseTrackingDelegate->mouseExited(event);
}

} // namespace zuno::core
