/*
 * Translates between the model's rows and outline nodes, and reads or changes the selection in
 * terms of nodes. Lookups go through the model; shownRowOf() adds the view's expansion state, and
 * the selecting methods build on it so that nodes under collapsed rows are left out. Selection
 * changes run while an Unasked guard on the selection model is alive.
 */
#include "packaging/outline/ui/OutlineRows.h"

#include "packaging/outline/ZUNOOutlineSelectionModel.h"
#include "packaging/outline/ZUNOTreeController.h"

#include <QTreeView>
#include <algorithm>

namespace zuno::packaging {

OutlineNodePtr OutlineRows::nodeAt(const QModelIndex &row) const
{
    return m_model ? m_model->nodeForIndex(row) : nullptr;
}

QModelIndex OutlineRows::shownRowOf(const OutlineNodePtr &node) const
{
    if (!m_model)
        return {};
    const QModelIndex row = m_model->indexForNode(node);
    if (m_view) {
        // Only the rows above are tested: a collapsed row is itself shown, and a top-level row has
        // nothing to test.
        for (QModelIndex up = row.parent(); up.isValid(); up = up.parent()) {
            if (!m_view->isExpanded(up))
                return {};
        }
    }
    return row;
}

QModelIndex OutlineRows::rowAtIndexPath(const QList<int> &indexPath) const
{
    return m_model ? ZUNOOutlineSelectionModel::rowAtPath(m_model, indexPath) : QModelIndex();
}

OutlineNodePtr OutlineRows::nodeAtShownRow(int row) const
{
    if (!m_view || !m_model || row < 0)
        return nullptr;
    // Steps down from the first top-level row, so row 2 takes two steps and the cost grows with
    // the row number. Past the last shown row the index turns invalid and the walk ends early.
    QModelIndex index = m_model->index(0, 0);
    for (int i = 0; i < row && index.isValid(); ++i)
        index = m_view->indexBelow(index);
    return nodeAt(index);
}

QList<int> OutlineRows::indexPathOf(const QModelIndex &row)
{
    QList<int> path;
    // Climbing meets the deepest row first, hence the prepend: the third child of the first
    // top-level row gives 2, then 0, and the path {0, 2}.
    for (QModelIndex up = row; up.isValid(); up = up.parent())
        path.prepend(up.row());
    return path;
}

OutlineNodeList OutlineRows::selectedNodes() const
{
    if (!m_model)
        return {};
    QModelIndexList rows = m_model->selectionModel()->selectedRows();
    // Paths compare element by element, so {0} comes before {0, 2}, and {0, 2} before {0, 10} and
    // {1}. A row without a node counts as the empty path and is skipped below.
    std::sort(rows.begin(), rows.end(), [this](const QModelIndex &a, const QModelIndex &b) {
        const QList<int> pathA = nodeAt(a) ? nodeAt(a)->indexPath() : QList<int>();
        const QList<int> pathB = nodeAt(b) ? nodeAt(b)->indexPath() : QList<int>();
        return pathA < pathB;
    });
    OutlineNodeList nodes;
    for (const QModelIndex &row : rows) {
        if (const OutlineNodePtr node = nodeAt(row))
            nodes << node;
    }
    return nodes;
}

OutlineNodePtr OutlineRows::firstSelectedNode() const
{
    const OutlineNodeList nodes = selectedNodes();
    return nodes.isEmpty() ? nullptr : nodes.first();
}

QModelIndex OutlineRows::firstSelectedRow() const
{
    const OutlineNodeList nodes = selectedNodes();
    // A node in the list proves there is a model, since selectedNodes() is empty without one.
    return nodes.isEmpty() ? QModelIndex() : m_model->indexForNode(nodes.first());
}

void OutlineRows::reselect(const OutlineNodeList &nodes) const
{
    if (!m_model)
        return;
    ZUNOOutlineSelectionModel *selection = m_model->selectionModel();
    // Lives to the end of the method, so it covers every select() in the loop.
    ZUNOOutlineSelectionModel::Unasked unasked(*selection);
    for (const OutlineNodePtr &node : nodes) {
        const QModelIndex row = shownRowOf(node);
        if (row.isValid() && !selection->isSelected(row))
            selection->select(row, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

OutlineNodePtr OutlineRows::selectShownRowsOf(const OutlineNodeList &nodes) const
{
    if (!m_model)
        return nullptr;
    // This pass only looks: the selection may be cleared only once a shown node is known. The last
    // one is by the order of the list given, not by position in the view.
    OutlineNodePtr last;
    for (const OutlineNodePtr &node : nodes) {
        if (shownRowOf(node).isValid())
            last = node;
    }
    if (!last)
        return nullptr;
    clearSelection();
    reselect(nodes);
    return last;
}

void OutlineRows::clearSelection() const
{
    if (!m_model)
        return;
    ZUNOOutlineSelectionModel::Unasked unasked(*m_model->selectionModel());
    m_model->selectionModel()->clearSelection();
}

} // namespace zuno::packaging
