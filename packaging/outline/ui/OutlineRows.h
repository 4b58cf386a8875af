#pragma once
// The rows an outline view shows of its tree controller, seen by node: the node of a row, the
// row that shows a node, and the selection as nodes. A light value over the view and the
// model, made where it is needed; without a model it finds nothing, without a view every row
// counts as shown. Main thread only.

#include "packaging/outline/ZUNOOutlineNode.h"

#include <QModelIndex>

class QTreeView;

namespace zuno::packaging {

class ZUNOTreeController;

class OutlineRows {
public:
    OutlineRows(QTreeView *view, ZUNOTreeController *model) : m_view(view), m_model(model) {}

    QTreeView *view() const { return m_view; }
    ZUNOTreeController *model() const { return m_model; }

    OutlineNodePtr nodeAt(const QModelIndex &row) const;
    // The node's row when every row above it is expanded; invalid otherwise.
    QModelIndex shownRowOf(const OutlineNodePtr &node) const;
    QModelIndex rowAtIndexPath(const QList<int> &indexPath) const;
    // The node of the row-th row the view shows, counted from the top.
    OutlineNodePtr nodeAtShownRow(int row) const;
    // A row's position in the model: the rows from the top level down.
    static QList<int> indexPathOf(const QModelIndex &row);

    // The selected rows' nodes, in the order of their index paths.
    OutlineNodeList selectedNodes() const;
    OutlineNodePtr firstSelectedNode() const;
    // The first selected node's row, shown or not.
    QModelIndex firstSelectedRow() const;
    // The nodes' shown rows join the selection, as the controller's own change (not asked).
    void reselect(const OutlineNodeList &nodes) const;
    // The nodes' shown rows replace the selection; the last node with one, or none (the
    // selection then stays).
    OutlineNodePtr selectShownRowsOf(const OutlineNodeList &nodes) const;
    // Every row is deselected, not asked.
    void clearSelection() const;

private:
    QTreeView *m_view;
    ZUNOTreeController *m_model;
};

} // namespace zuno::packaging
