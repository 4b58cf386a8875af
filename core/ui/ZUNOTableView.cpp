/*
 * Lets callbacks see a table's key presses and supply its context menu. A key press goes on to
 * QTableView whatever the callback does with it. For a menu, the row is selected before the
 * callback is asked, so the callback can work from the selection.
 */
#include "core/ui/ZUNOTableView.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>

namespace zuno::core {

ZUNOTableView::ZUNOTableView(QWidget *parent) : QTableView(parent) {}

void ZUNOTableView::keyPressEvent(QKeyEvent *event)
{
    if (m_notifyKeyDown)
        m_notifyKeyDown(event);
    QTableView::keyPressEvent(event);
}

void ZUNOTableView::contextMenuEvent(QContextMenuEvent *event)
{
    if (QMenu *menu = menuForEvent(event))
        menu->exec(event->globalPos());
}

QMenu *ZUNOTableView::menuForEvent(QContextMenuEvent *event)
{
    if (!isEnabled())
        return nullptr;
    selectRowForMenu(rowAt(event->pos().y()));
    return m_menuForEvent ? m_menuForEvent(event) : nullptr;
}

void ZUNOTableView::selectRowForMenu(int row)
{
    // A table without a model has no selection model, so this check also covers the use of model()
    // below.
    if (row < 0 || !selectionModel())
        return;
    const QModelIndex index = model()->index(row, 0, rootIndex());
    const bool several = selectionMode() == QAbstractItemView::MultiSelection ||
                         selectionMode() == QAbstractItemView::ExtendedSelection;
    const bool keep = several && selectionModel()->isRowSelected(row, rootIndex());
    // With rows 2 to 4 selected in a table that allows several, a click on 3 keeps all three and
    // makes 3 current; a click on 7 leaves only 7 selected.
    const auto command = keep ? QItemSelectionModel::Select : QItemSelectionModel::ClearAndSelect;
    selectionModel()->setCurrentIndex(index, command | QItemSelectionModel::Rows);
}

} // namespace zuno::core
