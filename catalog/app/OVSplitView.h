#pragma once
// The catalog window's two panes side by side: the sidebar on the left and the content on
// the right, with a divider of no thickness between them that the user can drag. Its
// controller decides where the divider may go, whether the sidebar may collapse and how a
// resize shares the width (OVSplitViewController). Main thread.

#include <QColor>
#include <QPointer>
#include <QWidget>

namespace ovane {

class OVSplitViewController;

class OVSplitView : public QWidget {
    Q_OBJECT
public:
    explicit OVSplitView(QWidget *parent = nullptr);

    // The two panes become children of the split.
    void setPanes(QWidget *sidebar, QWidget *content);
    QWidget *sidebar() const { return m_sidebar; }
    QWidget *content() const { return m_content; }
    // Not owned; asked before every layout.
    void setController(OVSplitViewController *controller) { m_controller = controller; }

    static QColor dividerColor() { return QColor::fromRgbF(0.894f, 0.902f, 0.898f, 1.0f); }
    static double dividerThickness() { return 0.0; }

    bool isSidebarCollapsed() const { return m_collapsed; }
    // The divider's position (the sidebar's right edge).
    double position() const { return m_position; }
    // Moves the divider; at 0 a sidebar that may collapse collapses, anywhere else it opens.
    void setPosition(double position);
    // Records the divider after the controller laid the panes out itself.
    void setPositionWithoutLayout(double position) { m_position = position; }
    // The split lays both panes out from the divider's position.
    void adjustSubviews();
    // The strip the user drags the divider by.
    QWidget *dividerHandle() const { return m_handle; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void placeHandle();

    QPointer<QWidget> m_sidebar;
    QPointer<QWidget> m_content;
    QWidget *m_handle = nullptr;
    OVSplitViewController *m_controller = nullptr;
    double m_position = 215.0;
    bool m_collapsed = false;
    bool m_dragging = false;
};

} // namespace ovane
