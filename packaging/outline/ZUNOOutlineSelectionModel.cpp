/*
 * Puts the veto between a selection change and the base selection model. Both select() overloads
 * meet in the one taking a QItemSelection, which works out the rows the change would add, asks
 * about them one by one and passes the change on only when none was refused. Rows are also
 * remembered as paths of row numbers, because an answer can reload the model and leave the indexes
 * taken before it invalid.
 */
#include "packaging/outline/ZUNOOutlineSelectionModel.h"

#include <algorithm>

namespace zuno::packaging {

namespace {

// The rows from the top-level row down to index, which orders rows as a tree view shows them.
QList<int> rowPath(QModelIndex index)
{
    QList<int> path;
    for (; index.isValid(); index = index.parent())
        path.prepend(index.row());
    return path;
}

} // namespace

QModelIndex ZUNOOutlineSelectionModel::rowAtPath(const QAbstractItemModel *model, const QList<int> &path)
{
    QModelIndex index;
    for (int row : path) {
        index = model->index(row, 0, index);
        // Must stop here: an invalid index stands for the root, so going on would look up the next
        // number among the top-level rows.
        if (!index.isValid())
            return {};
    }
    return index;
}

ZUNOOutlineSelectionModel::ZUNOOutlineSelectionModel(QAbstractItemModel *model, QObject *parent)
    : QItemSelectionModel(model, parent)
{
}

void ZUNOOutlineSelectionModel::select(const QModelIndex &index, QItemSelectionModel::SelectionFlags command)
{
    select(QItemSelection(index, index), command);
}

void ZUNOOutlineSelectionModel::select(const QItemSelection &selection,
                                       QItemSelectionModel::SelectionFlags command)
{
    if (m_unasked > 0 || !m_shouldSelect) {
        QItemSelectionModel::select(selection, command);
        return;
    }
    const QModelIndexList added = rowsAdded(selection, command);
    // Taken before the first question, while the indexes still hold. The third child of the second
    // top-level row is kept as (1, 2); the column is dropped.
    QList<QList<int>> paths;
    for (const QModelIndex &index : selection.indexes())
        paths << rowPath(index);
    for (const QModelIndex &row : added) {
        if (m_shouldSelect(row))
            continue;
        ++m_refusals;
        // The keyboard cursor follows the selection that stays.
        const QModelIndexList rows = selectedRows();
        // NoUpdate moves the cursor without selecting, so this does not come back through
        // select().
        QItemSelectionModel::setCurrentIndex(rows.isEmpty() ? QModelIndex() : rows.first(), NoUpdate);
        return;
    }
    // An answer may have reloaded the model (a title edit is restored before the selection
    // moves): the rows are found again where they were.
    const bool reloaded = std::any_of(selection.cbegin(), selection.cend(),
                                      [](const QItemSelectionRange &range) { return !range.isValid(); });
    if (!reloaded) {
        QItemSelectionModel::select(selection, command);
        return;
    }
    QItemSelection again;
    for (const QList<int> &path : std::as_const(paths)) {
        const QModelIndex index = rowAtPath(model(), path);
        // A row that went away in the reload is left out.
        if (index.isValid())
            again.select(index, index);
    }
    QItemSelectionModel::select(again, command);
    if (!currentIndex().isValid() && !again.isEmpty())
        QItemSelectionModel::setCurrentIndex(again.first().topLeft(), NoUpdate);
}

QModelIndexList ZUNOOutlineSelectionModel::rowsAdded(const QItemSelection &selection,
                                                     QItemSelectionModel::SelectionFlags command) const
{
    if (!(command & (Select | Toggle)))
        return {};
    QModelIndexList added;
    for (const QModelIndex &index : selection.indexes()) {
        const QModelIndex row = index.siblingAtColumn(0);
        // A toggle of a selected row removes it, so it is not asked about. Several columns of one
        // row make one question.
        if (!isSelected(row) && !added.contains(row))
            added << row;
    }
    // Paths compare number by number, as in (0), (0, 2), (1): a parent comes before its children,
    // and they before its next sibling.
    std::sort(added.begin(), added.end(),
              [](const QModelIndex &a, const QModelIndex &b) { return rowPath(a) < rowPath(b); });
    return added;
}

} // namespace zuno::packaging
