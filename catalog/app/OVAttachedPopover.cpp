#include "catalog/app/OVAttachedPopover.h"

#include "platform/GraphicalSession.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace ovane {

namespace {

constexpr double kCornerRadius = 8.0;

} // namespace

OVAttachedPopover::OVAttachedPopover(QWidget *content, const QPoint &anchor, QWidget *parentWindow, Side side,
                                     double distance)
    : QWidget(parentWindow, Qt::Tool | Qt::FramelessWindowHint), m_content(content), m_anchor(anchor),
      m_requestedSide(side), m_side(side), m_distance(distance),
      m_translucent(zuno::platform::windowsAreComposited(QGuiApplication::platformName()))
{
    if (m_translucent)
        setAttribute(Qt::WA_TranslucentBackground);
    setObjectName(QStringLiteral("OVAttachedPopover"));
    content->setParent(this);
    content->show();
    relayout();
}

OVAttachedPopover::~OVAttachedPopover()
{
    takeContent();
}

QWidget *OVAttachedPopover::takeContent()
{
    QWidget *content = m_content;
    if (content) {
        content->hide();
        content->setParent(nullptr);
    }
    m_content = nullptr;
    return content;
}

void OVAttachedPopover::setBorderWidth(double width)
{
    m_borderWidth = width;
    relayout();
}

void OVAttachedPopover::setViewMargin(double margin)
{
    m_viewMargin = margin;
    relayout();
}

void OVAttachedPopover::setBackgroundColor(const QColor &color)
{
    m_backgroundColor = color;
    update();
}

void OVAttachedPopover::setArrowHeight(double height)
{
    m_arrowHeight = height;
    relayout();
}

OVAttachedPopover::Side OVAttachedPopover::sideForAnchor(double anchorX, double halfWidth,
                                                         const QRect &visibleFrame)
{
    return anchorX + halfWidth >= visibleFrame.x() + visibleFrame.width() ? Side::Automatic : Side::Below;
}

QRect OVAttachedPopover::frameForSide(Side side, const QPoint &anchor, const QSize &contentSize, double inset,
                                      double arrowHeight, double distance)
{
    const int panelWidth = contentSize.width() + int(2 * inset);
    const int panelHeight = contentSize.height() + int(2 * inset);
    const int arrow = int(arrowHeight + distance);
    switch (side) {
    case Side::Above:
        return QRect(anchor.x() - panelWidth / 2, anchor.y() - panelHeight - arrow, panelWidth,
                     panelHeight + arrow);
    case Side::Left:
        return QRect(anchor.x() - panelWidth - arrow, anchor.y() - panelHeight / 2, panelWidth + arrow,
                     panelHeight);
    case Side::Right:
        return QRect(anchor.x(), anchor.y() - panelHeight / 2, panelWidth + arrow, panelHeight);
    case Side::Below:
    case Side::Automatic:
        break;
    }
    return QRect(anchor.x() - panelWidth / 2, anchor.y(), panelWidth, panelHeight + arrow);
}

QRect OVAttachedPopover::keptOnScreen(Side side, const QRect &frame, const QRect &screen)
{
    if (!screen.isValid())
        return frame;
    // The far edge first, so that a frame larger than the screen keeps its near edge on it.
    const auto slide = [](int start, int length, int low, int high) {
        return std::max(std::min(start, high - length), low);
    };
    QRect kept = frame;
    if (side == Side::Left || side == Side::Right)
        kept.moveTop(slide(frame.y(), frame.height(), screen.y(), screen.y() + screen.height()));
    else
        kept.moveLeft(slide(frame.x(), frame.width(), screen.x(), screen.x() + screen.width()));
    return kept;
}

QRect OVAttachedPopover::keptInWindow(Side side, const QRect &frame, const QRect &window,
                                      const QPoint &anchor, int clearance)
{
    if (!window.isValid())
        return frame;
    const bool upOrDown = side == Side::Left || side == Side::Right;
    const QRect inside = keptOnScreen(side, frame, window);
    const int length = upOrDown ? frame.height() : frame.width();
    const int point = upOrDown ? anchor.y() : anchor.x();
    if (length < 2 * clearance)
        return frame;
    const int start =
        std::clamp(upOrDown ? inside.y() : inside.x(), point + clearance - length, point - clearance);
    QRect kept = frame;
    if (upOrDown)
        kept.moveTop(start);
    else
        kept.moveLeft(start);
    return kept;
}

OVAttachedPopover::Side OVAttachedPopover::resolveSide(Side side, const QPoint &anchor,
                                                       const QSize &contentSize, double inset,
                                                       double arrowHeight, double distance,
                                                       const QRect &screen)
{
    if (side != Side::Automatic)
        return side;
    for (Side candidate : {Side::Below, Side::Above, Side::Left, Side::Right}) {
        const QRect frame = frameForSide(candidate, anchor, contentSize, inset, arrowHeight, distance);
        if (screen.contains(keptOnScreen(candidate, frame, screen)))
            return candidate;
    }
    return Side::Below;
}

void OVAttachedPopover::relayout()
{
    if (!m_content)
        return;
    const QSize contentSize = m_content->size();
    const QScreen *screen = parentWidget() ? parentWidget()->screen() : this->screen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    m_side =
        resolveSide(m_requestedSide, m_anchor, contentSize, inset(), m_arrowHeight, m_distance, available);
    QRect frame = frameForSide(m_side, m_anchor, contentSize, inset(), m_arrowHeight, m_distance);
    // Over the window where it has room, rather than past its edge; the screen has the last word.
    if (const QWidget *window = parentWidget() ? parentWidget()->window() : nullptr)
        frame = keptInWindow(m_side, frame, window->frameGeometry(), m_anchor,
                             int(std::ceil(kCornerRadius + m_arrowHeight + m_borderWidth)));
    setGeometry(keptOnScreen(m_side, frame, available));
    const int arrow = int(m_arrowHeight + m_distance);
    const int offsetX = m_side == Side::Right ? arrow : 0;
    const int offsetY = m_side == Side::Below ? arrow : 0;
    m_content->move(offsetX + int(inset()), offsetY + int(inset()));
    if (!m_translucent)
        setMask(QRegion(outline(0).toFillPolygon().toPolygon()));
    update();
}

QPainterPath OVAttachedPopover::outline(double inset) const
{
    const int arrow = int(m_arrowHeight + m_distance);
    QRectF panel = rect();
    const QPointF tip = mapFromGlobal(m_anchor);
    QPolygonF arrowShape;
    const double half = m_arrowHeight;
    switch (m_side) {
    case Side::Above:
        panel.adjust(0, 0, 0, -arrow);
        arrowShape << QPointF(tip.x() - half, panel.bottom()) << tip
                   << QPointF(tip.x() + half, panel.bottom());
        break;
    case Side::Left:
        panel.adjust(0, 0, -arrow, 0);
        arrowShape << QPointF(panel.right(), tip.y() - half) << tip << QPointF(panel.right(), tip.y() + half);
        break;
    case Side::Right:
        panel.adjust(arrow, 0, 0, 0);
        arrowShape << QPointF(panel.left(), tip.y() - half) << tip << QPointF(panel.left(), tip.y() + half);
        break;
    case Side::Below:
    case Side::Automatic:
        panel.adjust(0, arrow, 0, 0);
        arrowShape << QPointF(tip.x() - half, panel.top()) << tip << QPointF(tip.x() + half, panel.top());
        break;
    }
    QPainterPath shape;
    shape.addRoundedRect(panel.adjusted(inset, inset, -inset, -inset), kCornerRadius, kCornerRadius);
    QPainterPath pointer;
    pointer.addPolygon(arrowShape);
    pointer.closeSubpath();
    return shape.united(pointer);
}

void OVAttachedPopover::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(180, 180, 180), m_borderWidth));
    painter.setBrush(m_backgroundColor);
    painter.drawPath(outline(m_borderWidth / 2));
}

void OVAttachedPopover::keyPressEvent(QKeyEvent *event)
{
    if (m_nextResponder) {
        QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->text(), event->isAutoRepeat(),
                       ushort(event->count()));
        QCoreApplication::sendEvent(m_nextResponder, &copy);
        event->setAccepted(copy.isAccepted());
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace ovane
