#pragma once
// The package-source outline's tree view. It shows a ZUNOTreeController with the selection
// model the tree controller owns, and works with its outline controller
// (ZUNOOutlineViewDelegate, setOutlineDelegate):
// - every model reset restores the nodes' remembered expansion before the view lays out;
// - Alt with the left or right arrow collapses or expands the selected node's whole subtree,
//   an Alt-click a row's subtree (other Alt keys do nothing); an Alt-click or, with an empty
//   selection allowed, a click on empty space deselects when the controller lets the
//   selection go;
// - the context menu is the clicked node's data object's (after the controller's veto), or
//   the host's menu for empty space;
// - gaining and losing the focus refresh the host's controls;
// - rows can be dragged (the controller gives the drag's data), and drops are validated and
//   carried out by the controller, at the position dropPosition() gives;
// - on OS 10.7 or later, with indentAfterTopLevelOn10_7, rows below the top level move 14
//   points to the right (the OS is asked once per view, at the first frame wanted).
// The name column's cell is a ZUNOImageAndTextCell (nameCell()). Main thread only.

#include "packaging/outline/ZUNOOutlineNode.h"

#include <QPointer>
#include <QTreeView>
#include <functional>

class QMenu;

namespace zuno::packaging {

class ZUNOImageAndTextCell;
class ZUNOOutlineViewDelegate;
class ZUNOTreeController;

class ZUNOOutlineView : public QTreeView {
    Q_OBJECT

public:
    // Sees every key press first.
    using KeyDown = std::function<void(QKeyEvent *event)>;

    explicit ZUNOOutlineView(QWidget *parent = nullptr);
    ~ZUNOOutlineView() override;

    // A ZUNOTreeController brings its selection model along.
    void setModel(QAbstractItemModel *model) override;
    ZUNOTreeController *treeController() const;

    ZUNOOutlineViewDelegate *outlineDelegate() const { return m_outlineDelegate; }
    void setOutlineDelegate(ZUNOOutlineViewDelegate *controller) { m_outlineDelegate = controller; }
    KeyDown notifyKeyDown() const { return m_notifyKeyDown; }
    void setNotifyKeyDown(KeyDown notifyKeyDown) { m_notifyKeyDown = std::move(notifyKeyDown); }
    bool indentAfterTopLevelOn10_7() const { return m_indentAfterTopLevelOn10_7; }
    void setIndentAfterTopLevelOn10_7(bool indent) { m_indentAfterTopLevelOn10_7 = indent; }
    // Whether a click may leave no row selected (the default).
    bool allowsEmptySelection() const { return m_allowsEmptySelection; }
    void setAllowsEmptySelection(bool allows) { m_allowsEmptySelection = allows; }
    ZUNOImageAndTextCell *nameCell() const { return m_nameCell; }

    // The node of a row; none for empty space.
    OutlineNodePtr nodeAt(const QModelIndex &index) const;

    // The context menu for a click at pos (viewport coordinates), or none. Not owned.
    QMenu *menuForPosition(const QPoint &pos);
    // Collapses (expand false) or expands node with its whole subtree through controller,
    // keeping the selected row number; selects node when nothing was selected.
    void expandSubtree(bool expand, const OutlineNodePtr &node, ZUNOOutlineViewDelegate &controller);
    // Starts editing index's title (asking the controller).
    using QTreeView::edit;
    // Abandons a title edit and gives the outline the focus.
    void cancelOperation();

    // The cell's frame: the base rectangle, moved right by 14 and 14 narrower below the top
    // level when the indentation applies.
    QRect cellFrame(const QModelIndex &index) const;
    // The disclosure triangle's frame: the base one moved right by the node's indentation, and
    // by 14 more when the indentation applies.
    QRect disclosureFrame(const QModelIndex &index) const;
    QRect visualRect(const QModelIndex &index) const override;

    // Where a drop at pos (viewport coordinates) goes: onto a row, that row with child index
    // -1; above or below a row, its parent with the row's number (below: plus one); on empty
    // space, no row and -1.
    struct DropPosition {
        QModelIndex item;
        int childIndex = -1;
    };
    DropPosition dropPosition(const QPoint &pos) const;

    // The remembered expansion: the rows of the nodes marked expanded, walking down only
    // through expanded nodes.
    void restoreExpansion();
    void reset() override;

protected:
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    // After a refusal during a key press, the press's second change of the selection is not
    // asked again.
    void setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command) override;
    void drawRow(QPainter *painter, const QStyleOptionViewItem &option,
                 const QModelIndex &index) const override;
    void drawBranches(QPainter *painter, const QRect &rect, const QModelIndex &index) const override;

private:
    void checkOsVersion() const;
    // Whether the row moves right (the OS is asked once).
    bool indentsRow(const QModelIndex &index) const;
    int levelOf(const QModelIndex &index) const;
    void restoreExpansionBelow(const OutlineNodePtr &node);
    // The selected rows' first, invalid for none.
    QModelIndex selectedRow() const;
    // The row's number among the shown rows; -1 for none.
    int rowNumberOf(const QModelIndex &index) const;
    QModelIndex indexAtRowNumber(int number) const;
    // Selects index without asking the controller (it was asked).
    void selectUnasked(const QModelIndex &index, bool extend);

    QPointer<ZUNOOutlineViewDelegate> m_outlineDelegate;
    KeyDown m_notifyKeyDown;
    ZUNOImageAndTextCell *m_nameCell; // a child
    bool m_indentAfterTopLevelOn10_7 = false;
    bool m_allowsEmptySelection = true;
    // The selection model's refusals when the key press being handled began; -1 outside one.
    int m_refusalsAtKeyPress = -1;
    // The one-time OS check, made at the first frame wanted.
    mutable bool m_is10_7orGreater = false;
    mutable bool m_isOsVersionChecked = false;
};

} // namespace zuno::packaging
