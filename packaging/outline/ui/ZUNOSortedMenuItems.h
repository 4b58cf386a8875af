#pragma once
// Menu items collected for a menu and sorted by title, case-sensitively by UTF-16 code units
// ("B" before "a" before "b"). The object owns its actions; a menu that shows them does not.

#include <QList>
#include <QObject>
#include <QVariant>

class QAction;

namespace zuno::packaging {

class ZUNOSortedMenuItems : public QObject {
    Q_OBJECT

public:
    explicit ZUNOSortedMenuItems(QObject *parent = nullptr);

    // Appends an action with that title, the object as its data and the tag as its "tag"
    // property.
    QAction *addMenuItemWithTitle(const QString &title, const QVariant &object, qint64 tag);
    // By title; equal titles may end in either order.
    void sort();

    QList<QAction *> menuItems() const { return m_menuItems; }

private:
    QList<QAction *> m_menuItems;
};

} // namespace zuno::packaging
