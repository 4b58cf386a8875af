#pragma once
// The sidebar's list of plug-ins. A right click, or a click with Control, on a row opens that
// plug-in's own context menu, when it has one. Main thread.

#include <QListView>
#include <memory>

class QMenu;

namespace ovane {

class OVTableView : public QListView {
    Q_OBJECT
public:
    explicit OVTableView(QWidget *parent = nullptr);
    ~OVTableView() override;

    // The context menu opened last; none before the first or after a click that opened none.
    QMenu *contextMenu() const { return m_menu.get(); }
    // The row of a point in the viewport; -1 below the rows.
    int rowAtPoint(const QPoint &point) const;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void rightMouseDown(QMouseEvent *event);

    std::unique_ptr<QMenu> m_menu;
};

} // namespace ovane
