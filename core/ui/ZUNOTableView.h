#pragma once
// A table that shows every key press to a callback before handling it itself, and asks a
// callback for its context menu after selecting the row under the click. The callbacks keep
// whatever object they call alive; the menu stays the callback's.

#include <QTableView>
#include <functional>

class QMenu;

namespace zuno::core {

class ZUNOTableView : public QTableView {
    Q_OBJECT

public:
    using KeyDown = std::function<void(QKeyEvent *event)>;
    using MenuForEvent = std::function<QMenu *(QContextMenuEvent *event)>;

    explicit ZUNOTableView(QWidget *parent = nullptr);

    KeyDown notifyKeyDown() const { return m_notifyKeyDown; }
    void setNotifyKeyDown(KeyDown callback) { m_notifyKeyDown = std::move(callback); }
    MenuForEvent menuForEventSelector() const { return m_menuForEvent; }
    void setMenuForEventSelector(MenuForEvent callback) { m_menuForEvent = std::move(callback); }

    // The context menu for a click at event->pos() (viewport coordinates). A disabled table
    // has none. Otherwise the clicked row is selected first: alone, unless the table selects
    // several rows and this one already is (then the selection stays); a click below the
    // last row leaves the selection alone. Then the callback's menu, or none without one.
    QMenu *menuForEvent(QContextMenuEvent *event);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void selectRowForMenu(int row);

    KeyDown m_notifyKeyDown;
    MenuForEvent m_menuForEvent;
};

} // namespace zuno::core
