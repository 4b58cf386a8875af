#pragma once
// The kit's base view: a widget whose focus, border, drag-and-drop and mouse-tracking
// behaviour is switched by properties and handed to optional delegates. Its view
// controller, when it has one, stands right after it in the event chain: a key or mouse
// event the view leaves unaccepted goes to the controller's responderEvent() before it
// goes on to the parent widget.
//
// The delegates are shared with the view (it keeps them alive); the view controller is not
// owned. Whoever wants drops calls setAcceptDrops(true): the view registers for nothing
// itself.

#include "core/ui/ZUNODragAndDrop.h"
#include "core/ui/ZUNOFirstResponder.h"
#include "core/ui/ZUNOMouseTracking.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <memory>

namespace zuno::core {

class ZUNOBaseViewController;

class ZUNOView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool flipped READ isFlipped WRITE setFlipped)
    Q_PROPERTY(
        bool shouldAcceptFirstResponder READ shouldAcceptFirstResponder WRITE setShouldAcceptFirstResponder)
    Q_PROPERTY(bool drawBorder READ drawBorder WRITE setDrawBorder)

public:
    explicit ZUNOView(QWidget *parent = nullptr);

    ZUNOBaseViewController *viewController() const;
    void setViewController(ZUNOBaseViewController *controller);

    // Kept for the views' callers: Qt's origin is always top-left, so it changes no drawing.
    bool isFlipped() const { return m_flipped; }
    void setFlipped(bool flipped) { m_flipped = flipped; }
    // Whether the view takes the keyboard focus (its focus policy follows).
    bool shouldAcceptFirstResponder() const { return m_shouldAcceptFirstResponder; }
    void setShouldAcceptFirstResponder(bool accept);
    bool acceptsFirstResponder() const { return m_shouldAcceptFirstResponder; }
    // The first-responder delegate's answer, true without one. A view refused the focus
    // gives it up again at once.
    bool becomeFirstResponder();
    bool resignFirstResponder() const { return true; }
    // A one-pixel border in grey 0.5 along the bounds.
    bool drawBorder() const { return m_drawBorder; }
    void setDrawBorder(bool draw);

    std::shared_ptr<ZUNODragAndDrop> dragAndDropDelegate() const { return m_dragAndDropDelegate; }
    void setDragAndDropDelegate(std::shared_ptr<ZUNODragAndDrop> delegate);
    std::shared_ptr<ZUNOFirstResponder> firstResponderDelegate() const { return m_firstResponderDelegate; }
    void setFirstResponderDelegate(std::shared_ptr<ZUNOFirstResponder> delegate);
    std::shared_ptr<ZUNOMouseTracking> mouseTrackingDelegate() const { return m_mouseTrackingDelegate; }
    void setMouseTrackingDelegate(std::shared_ptr<ZUNOMouseTracking> delegate);

    // Called on every ZUNOView of a view tree once an interface file has built it.
    virtual void awakeFromNib() {}

    // The child widgets of view that are part of it (not windows of their own), in
    // stacking order from the bottom.
    static QList<QWidget *> subviews(const QWidget *view);
    // true when a is b, or b lies anywhere below a.
    static bool viewContainsView(const QWidget *a, const QWidget *b);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    // Draws what the view adds below its children; the base draws the border when asked.
    virtual void drawRect(QPainter &painter, const QRect &dirtyRect);

private:
    bool forwardToViewController(QEvent *event);

    QPointer<ZUNOBaseViewController> m_viewController;
    bool m_flipped = false;
    bool m_shouldAcceptFirstResponder = false;
    bool m_drawBorder = false;
    std::shared_ptr<ZUNODragAndDrop> m_dragAndDropDelegate;
    std::shared_ptr<ZUNOFirstResponder> m_firstResponderDelegate;
    std::shared_ptr<ZUNOMouseTracking> m_mouseTrackingDelegate;
};

} // namespace zuno::core
