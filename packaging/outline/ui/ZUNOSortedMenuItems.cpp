/*
 * Collects actions in the order they are added; adding does not keep them sorted, so sort() must
 * run after the last addition for menuItems() to come back ordered.
 */
#include "packaging/outline/ui/ZUNOSortedMenuItems.h"

#include <QAction>
#include <algorithm>

namespace zuno::packaging {

ZUNOSortedMenuItems::ZUNOSortedMenuItems(QObject *parent) : QObject(parent) {}

QAction *ZUNOSortedMenuItems::addMenuItemWithTitle(const QString &title, const QVariant &object, qint64 tag)
{
    auto *item = new QAction(title, this);
    item->setData(object);
    // A dynamic property, because the action's single data slot already holds the object.
    item->setProperty("tag", tag);
    m_menuItems << item;
    return item;
}

void ZUNOSortedMenuItems::sort()
{
    std::sort(m_menuItems.begin(), m_menuItems.end(), [](const QAction *a, const QAction *b) {
        return QString::compare(a->text(), b->text(), Qt::CaseSensitive) < 0;
    });
}

} // namespace zuno::packaging
