#pragma once
// A panel window hanging from a point of its parent window: a white rounded panel around a
// content view, with an arrow pointing at the point. Placed on the side asked for, it slides
// along that side to hang over the parent window rather than past its edge, where the window
// has room, and stays on the screen. A frameless tool window, transient for its parent, that
// stays open when it loses the focus; keys it leaves unhandled go on to the parent window. Its
// fade is the window's opacity, which needs a compositor under X11. Where no compositor runs,
// what a window leaves transparent shows black: there the popover draws opaque, shaped by a
// window mask to its panel and arrow. Main thread.
//
// The content view stays its owner's: it is handed back, unparented, when the popover goes.

#include <QColor>
#include <QPainterPath>
#include <QPointer>
#include <QRect>
#include <QWidget>

namespace ovane {

class OVAttachedPopover : public QWidget {
    Q_OBJECT
public:
    enum class Side { Below, Above, Left, Right, Automatic };

    // anchor is in global (screen) coordinates.
    OVAttachedPopover(QWidget *content, const QPoint &anchor, QWidget *parentWindow, Side side,
                      double distance);
    ~OVAttachedPopover() override;

    // The side the arrow points from; never Automatic (that is resolved on the screen).
    Side side() const { return m_side; }
    QWidget *content() const { return m_content; }
    void setBorderWidth(double width);
    void setViewMargin(double margin);
    void setBackgroundColor(const QColor &color);
    void setArrowHeight(double height);
    double borderWidth() const { return m_borderWidth; }
    double viewMargin() const { return m_viewMargin; }
    double arrowHeight() const { return m_arrowHeight; }
    QColor backgroundColor() const { return m_backgroundColor; }
    // False where the display composites no windows (asked when the popover is made).
    bool isTranslucent() const { return m_translucent; }
    // Where unhandled keys go.
    void setNextResponder(QWidget *responder) { m_nextResponder = responder; }
    // Takes the content back out; the popover is empty afterwards.
    QWidget *takeContent();

    // Below, centred under the anchor, unless the panel's half width (halfWidth) from the
    // anchor reaches the visible frame's right edge: then the screen decides (Automatic).
    static Side sideForAnchor(double anchorX, double halfWidth, const QRect &visibleFrame);
    // The window frame for a content of size on side of the anchor.
    static QRect frameForSide(Side side, const QPoint &anchor, const QSize &contentSize, double inset,
                              double arrowHeight, double distance);
    // The frame slid along the anchor's edge (sideways below and above, up or down left and
    // right) until it lies on the screen, as far as it can: the arrow still points at the anchor.
    static QRect keptOnScreen(Side side, const QRect &frame, const QRect &screen);
    // The same into the parent window's frame, but never so far that the arrow's base (the
    // anchor, give or take clearance) leaves the panel's straight edge.
    static QRect keptInWindow(Side side, const QRect &frame, const QRect &window, const QPoint &anchor,
                              int clearance);
    // Automatic becomes the first of below, above, left and right whose frame, kept on the
    // screen, fits it (below when none does); any other side stays.
    static Side resolveSide(Side side, const QPoint &anchor, const QSize &contentSize, double inset,
                            double arrowHeight, double distance, const QRect &screen);

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void relayout();
    double inset() const { return m_borderWidth + m_viewMargin; }
    // The panel and its arrow, the panel's edges moved in by inset.
    QPainterPath outline(double inset) const;

    QPointer<QWidget> m_content;
    QPointer<QWidget> m_nextResponder;
    QPoint m_anchor;
    Side m_requestedSide;
    Side m_side;
    double m_distance;
    double m_borderWidth = 2.0;
    double m_viewMargin = 8.0;
    double m_arrowHeight = 10.0;
    QColor m_backgroundColor = Qt::white;
    bool m_translucent;
};

} // namespace ovane
