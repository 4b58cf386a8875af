/*
 * Shows the tree controller's nodes as rows and hands keys, clicks, menus, focus and drags to the
 * outline controller, which may be absent and is tested for before use. Selection runs two ways: a
 * change made by the base class passes the selection model, where the controller can refuse it,
 * while selectUnasked() serves changes that need no asking. A model reset folds the rows, so
 * reset() unfolds them again from the nodes' own marks. cellFrame() is the source of a row's
 * rectangle, and painting, editing and drop positions follow it.
 */
#include "packaging/outline/ui/ZUNOOutlineView.h"

#include "core/ZUNOOsInfo.h"
#include "packaging/outline/ZUNOOutlineData.h"
#include "packaging/outline/ZUNOTreeController.h"
#include "packaging/outline/ui/ZUNOImageAndTextCell.h"
#include "packaging/outline/ui/ZUNOOutlineViewDelegate.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDropEvent>
#include <QMenu>
#include <QPainter>

namespace zuno::packaging {

namespace {

// Used for the cell and the disclosure triangle alike, so both move together.
constexpr int kTopLevelIndent = 14;

// Alt with Control held is left to the ordinary handling; Shift held along with Alt makes no
// difference.
bool altWithoutControl(Qt::KeyboardModifiers modifiers)
{
    return (modifiers & Qt::AltModifier) && !(modifiers & Qt::ControlModifier);
}

} // namespace

ZUNOOutlineView::ZUNOOutlineView(QWidget *parent)
    : QTreeView(parent), m_nameCell(new ZUNOImageAndTextCell(this))
{
    // The view does not take ownership of a delegate set this way; m_nameCell is deleted as the
    // view's child.
    setItemDelegateForColumn(0, m_nameCell);
    setHeaderHidden(true);
    // Heights differ: headers are taller.
    setUniformRowHeights(false);
    setEditTriggers(QAbstractItemView::SelectedClicked);
    // Rows can always be dragged out; whether a drop is taken is the controller's to say.
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
}

ZUNOOutlineView::~ZUNOOutlineView() = default;

void ZUNOOutlineView::setModel(QAbstractItemModel *model)
{
    // The base call installs a fresh selection model, so the controller's has to be set after it;
    // in the other order it would be replaced and the veto lost.
    QTreeView::setModel(model);
    if (ZUNOTreeController *controller = treeController())
        setSelectionModel(controller->selectionModel());
}

ZUNOTreeController *ZUNOOutlineView::treeController() const
{
    return qobject_cast<ZUNOTreeController *>(model());
}

OutlineNodePtr ZUNOOutlineView::nodeAt(const QModelIndex &index) const
{
    ZUNOTreeController *controller = treeController();
    return controller ? controller->nodeForIndex(index) : nullptr;
}

// --- Expansion --------------------------------------------------------------------------------

void ZUNOOutlineView::reset()
{
    // The base call forgets which rows were expanded, so the restoring must follow it.
    QTreeView::reset();
    restoreExpansion();
}

void ZUNOOutlineView::restoreExpansion()
{
    if (ZUNOTreeController *controller = treeController(); controller && controller->content())
        restoreExpansionBelow(controller->content());
}

// Walks depth-first over a copy of the child list, because expand() can make the controller list a
// folder and change the children under the loop.
void ZUNOOutlineView::restoreExpansionBelow(const OutlineNodePtr &node)
{
    // Right after a reset the view has not laid out, so each expand() only records the row;
    // its expanded() signal still lets the controller list a folder item, whose new children
    // are then walked too.
    for (const OutlineNodePtr &child : OutlineNodeList(node->children())) {
        // A folded node ends the walk on its branch; marks on nodes beneath it are not acted on
        // here.
        if (!child->isExpanded())
            continue;
        expand(treeController()->indexForNode(child));
        restoreExpansionBelow(child);
    }
}

void ZUNOOutlineView::expandSubtree(bool expand, const OutlineNodePtr &node,
                                    ZUNOOutlineViewDelegate &controller)
{
    // The subtree changes apart from the controller, which gets it back for the reload.
    ZUNOTreeController *treeController = node->treeController();
    node->setTreeController(nullptr);
    // Number and root are read before anything changes: setContent(nullptr) below also clears the
    // controller's own root, and this copy is what gets handed back.
    const int selectedNumber = rowNumberOf(selectedRow());
    const OutlineNodePtr root = controller.rootNode();
    if (expand) {
        node->expandAllChildren();
    } else {
        node->collapseAllChildren();
        controller.setContent(nullptr);
    }
    node->setTreeController(treeController);
    controller.setContent(root);
    // The number is kept, not the node: with row 5 selected and three rows folded away above it,
    // row 5 is afterwards the node that was row 8. A number past the last row selects nothing.
    if (selectedNumber < 0)
        controller.selectNode(node);
    else
        selectUnasked(indexAtRowNumber(selectedNumber), false);
}

// --- Menus, keys, clicks, focus ---------------------------------------------------------------

QMenu *ZUNOOutlineView::menuForPosition(const QPoint &pos)
{
    if (!isEnabled())
        return nullptr;
    const QModelIndex index = indexAt(pos);
    if (const OutlineNodePtr node = nodeAt(index)) {
        // The controller is asked before the selection moves; a refusal gives no menu and skips
        // the selection below.
        if (m_outlineDelegate && !m_outlineDelegate->shouldSelectItem(index))
            return nullptr;
        // A right-click inside a multiple selection keeps it.
        const bool several = selectionMode() == MultiSelection || selectionMode() == ExtendedSelection;
        selectUnasked(index, several && selectionModel()->isSelected(index));
        // A folder item's parent lists it, and the host's node-created callable may attach a
        // data object then.
        if (!node->dataObject()) {
            if (const OutlineNodePtr parent = node->parent())
                parent->outlineNodeDidExpand();
        }
        return node->dataObject() ? node->dataObject()->rightClickMenu(node) : nullptr;
    }
    if (m_outlineDelegate && m_outlineDelegate->host().rightClickMenuForNoSelection)
        return m_outlineDelegate->host().rightClickMenuForNoSelection(this);
    return nullptr;
}

void ZUNOOutlineView::contextMenuEvent(QContextMenuEvent *event)
{
    if (QMenu *menu = menuForPosition(event->pos()))
        menu->popup(event->globalPos());
    // Accepted even without a menu, or Qt would pass the event on to the parent widget.
    event->accept();
}

void ZUNOOutlineView::keyPressEvent(QKeyEvent *event)
{
    if (m_notifyKeyDown)
        m_notifyKeyDown(event);
    if (altWithoutControl(event->modifiers())) {
        const bool left = event->key() == Qt::Key_Left;
        if ((left || event->key() == Qt::Key_Right) && m_outlineDelegate) {
            if (const OutlineNodePtr node = nodeAt(selectedRow()))
                expandSubtree(!left, node, *m_outlineDelegate);
        }
        event->accept();
        return;
    }
    ZUNOTreeController *controller = treeController();
    // The count is held only around the base call, so that setSelection() can notice a refusal
    // made during this press. Without a tree controller it stays -1 and nothing is held back.
    m_refusalsAtKeyPress = controller ? controller->selectionModel()->refusals() : -1;
    QTreeView::keyPressEvent(event);
    m_refusalsAtKeyPress = -1;
}

void ZUNOOutlineView::setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command)
{
    ZUNOTreeController *controller = treeController();
    // One key can change the selection twice in the base. With a count of 4 at the press, a
    // refusal makes it 5, and the mismatch drops the second change.
    if (controller && m_refusalsAtKeyPress >= 0 &&
        controller->selectionModel()->refusals() != m_refusalsAtKeyPress)
        return;
    QTreeView::setSelection(rect, command);
}

void ZUNOOutlineView::mousePressEvent(QMouseEvent *event)
{
    const bool alt = altWithoutControl(event->modifiers());
    if (!m_allowsEmptySelection && !alt) {
        QTreeView::mousePressEvent(event);
        return;
    }
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid()) {
        const QModelIndex selected = selectedRow();
        // The question is about the row already selected: its data gets to store pending edits, or
        // refuse, before the selection is cleared.
        if (m_allowsEmptySelection && m_outlineDelegate && selected.isValid() &&
            m_outlineDelegate->shouldSelectItem(selected))
            m_outlineDelegate->selectNode(nullptr);
        if (!alt)
            QTreeView::mousePressEvent(event);
        return;
    }
    if (alt) {
        // The direction comes from the row as shown: an expanded one is folded with its subtree, a
        // folded one unfolded. The base does not see the click.
        if (const OutlineNodePtr node = nodeAt(index); node && m_outlineDelegate)
            expandSubtree(!isExpanded(index), node, *m_outlineDelegate);
        return;
    }
    QTreeView::mousePressEvent(event);
}

void ZUNOOutlineView::cancelOperation()
{
    // Only a focused widget inside the viewport is taken for the editor. RevertModelCache closes
    // it without committing its text.
    if (state() == EditingState) {
        QWidget *editor = QApplication::focusWidget();
        if (editor && editor != viewport() && viewport()->isAncestorOf(editor))
            closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
    }
    setFocus(Qt::OtherFocusReason);
}

void ZUNOOutlineView::focusInEvent(QFocusEvent *event)
{
    QTreeView::focusInEvent(event);
    // The row is selected before the controls are refreshed, so they match it. In an empty model
    // index(0, 0) is invalid and has no flags, so nothing is selected.
    if (!selectedRow().isValid() && model()) {
        const QModelIndex first = model()->index(0, 0);
        if (first.flags() & Qt::ItemIsSelectable)
            selectUnasked(first, false);
    }
    if (m_outlineDelegate)
        m_outlineDelegate->refreshExternalControls();
}

void ZUNOOutlineView::focusOutEvent(QFocusEvent *event)
{
    QTreeView::focusOutEvent(event);
    if (m_outlineDelegate)
        m_outlineDelegate->refreshExternalControls();
}

bool ZUNOOutlineView::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    // Only an edit the base would open is put to the controller, which marks the edit begun.
    const bool opens = trigger == AllEditTriggers || (trigger & editTriggers());
    // A call from code arrives as AllEditTriggers and counts whatever the view's triggers are.
    // While an editor is open the controller is not asked again, and a refusal returns before the
    // base can open one.
    if (opens && m_outlineDelegate && nodeAt(index) && state() != EditingState &&
        !m_outlineDelegate->shouldEditTableColumn(index, event))
        return false;
    return QTreeView::edit(index, trigger, event);
}

// --- Geometry and drawing ---------------------------------------------------------------------

void ZUNOOutlineView::checkOsVersion() const
{
    uint major = 10;
    uint minor = 0;
    core::ZUNOOsInfo::getSystemVersionMajor(&major, &minor, nullptr);
    // The minor number matters only under major 10: 10.6 gives false, 10.7 true, and 11.0 true
    // although its minor is 0.
    m_is10_7orGreater = major > 10 || (major == 10 && minor >= 7);
    m_isOsVersionChecked = true;
}

bool ZUNOOutlineView::indentsRow(const QModelIndex &index) const
{
    if (!m_isOsVersionChecked)
        checkOsVersion();
    return m_is10_7orGreater && m_indentAfterTopLevelOn10_7 && levelOf(index) > 0;
}

int ZUNOOutlineView::levelOf(const QModelIndex &index) const
{
    // Top-level rows have level 0 and stay in place; deeper ones move by the same 14, not by 14
    // per level.
    int level = 0;
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
        ++level;
    return level;
}

QRect ZUNOOutlineView::cellFrame(const QModelIndex &index) const
{
    // The base version is named on purpose: the virtual visualRect() calls this method and would
    // recurse without end. A frame at x 20, 200 wide, becomes x 34, 186 wide; an invalid one is
    // returned unmoved.
    QRect frame = QTreeView::visualRect(index);
    if (frame.isValid() && indentsRow(index))
        frame.adjust(kTopLevelIndent, 0, 0, 0);
    return frame;
}

QRect ZUNOOutlineView::disclosureFrame(const QModelIndex &index) const
{
    const QRect cell = QTreeView::visualRect(index);
    if (!cell.isValid())
        return {};
    // Built from the base rectangle, since cellFrame() would add the 14 twice. With the cell at x
    // 40 and a view indentation of 20 the triangle starts at 20; a node indentation of 5 plus 14
    // moves it to 39.
    QRect frame(cell.x() - indentation(), cell.y(), indentation(), cell.height());
    const OutlineNodePtr node = nodeAt(index);
    int shift = node ? qRound(node->indentation()) : 0;
    if (indentsRow(index))
        shift += kTopLevelIndent;
    return frame.translated(shift, 0);
}

QRect ZUNOOutlineView::visualRect(const QModelIndex &index) const
{
    // The base places title editors by this rectangle, so an editor opens over the moved cell.
    return cellFrame(index);
}

void ZUNOOutlineView::drawRow(QPainter *painter, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const
{
    // The base row painting is replaced as a whole, so the selected and focus states have to be
    // put into the option here.
    QStyleOptionViewItem opt = option;
    opt.rect = cellFrame(index);
    if (selectionModel()->isSelected(index))
        opt.state |= QStyle::State_Selected;
    if (hasFocus() && index == currentIndex())
        opt.state |= QStyle::State_HasFocus;
    if (m_outlineDelegate && m_outlineDelegate->isGroupItem(index))
        opt.font.setBold(true);
    // The cell first: a header's band spans the row, the triangle lies on it.
    itemDelegateForIndex(index)->paint(painter, opt, index);
    drawBranches(painter, QRect(0, option.rect.y(), opt.rect.x(), option.rect.height()), index);
}

void ZUNOOutlineView::drawBranches(QPainter *painter, const QRect &, const QModelIndex &index) const
{
    // The passed rectangle is ignored; the place comes from disclosureFrame(), which knows the
    // node's indentation.
    if (!model()->hasChildren(index))
        return;
    QStyleOption opt;
    opt.initFrom(this);
    opt.rect = disclosureFrame(index);
    opt.state = QStyle::State_Item | QStyle::State_Children;
    if (isExpanded(index))
        opt.state |= QStyle::State_Open;
    style()->drawPrimitive(QStyle::PE_IndicatorBranch, &opt, painter, this);
}

// --- Rows -------------------------------------------------------------------------------------

QModelIndex ZUNOOutlineView::selectedRow() const
{
    if (!selectionModel())
        return {};
    // selectedRows() gives no display order, hence the sort by row number. A selected row that is
    // not shown counts as -1 and comes before the shown ones.
    QModelIndexList rows = selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(),
              [this](const QModelIndex &a, const QModelIndex &b) { return rowNumberOf(a) < rowNumberOf(b); });
    return rows.isEmpty() ? QModelIndex() : rows.first();
}

int ZUNOOutlineView::rowNumberOf(const QModelIndex &index) const
{
    if (!index.isValid() || !model())
        return -1;
    int number = 0;
    // Counts down from the top through the shown rows, so the cost grows with their number. Rows
    // under a folded parent are never met and give -1.
    for (QModelIndex row = model()->index(0, 0); row.isValid(); row = indexBelow(row), ++number) {
        if (row == index)
            return number;
    }
    return -1;
}

QModelIndex ZUNOOutlineView::indexAtRowNumber(int number) const
{
    if (!model())
        return {};
    QModelIndex row = model()->index(0, 0);
    // The reverse of rowNumberOf(): 0 is the first row, and a number beyond the last row gives an
    // invalid index.
    for (int i = 0; i < number && row.isValid(); ++i)
        row = indexBelow(row);
    return row;
}

void ZUNOOutlineView::selectUnasked(const QModelIndex &index, bool extend)
{
    if (!index.isValid())
        return;
    ZUNOTreeController *controller = treeController();
    if (!controller)
        return;
    // The guard has to live through setCurrentIndex(), during which the selection model would
    // otherwise ask the controller.
    ZUNOOutlineSelectionModel::Unasked unasked(*controller->selectionModel());
    const auto flags = (extend ? QItemSelectionModel::Select : QItemSelectionModel::ClearAndSelect) |
                       QItemSelectionModel::Rows;
    selectionModel()->setCurrentIndex(index, flags);
}

// --- Drag and drop ----------------------------------------------------------------------------

void ZUNOOutlineView::startDrag(Qt::DropActions)
{
    // exec() runs its own event loop, in which the controller may be destroyed, so the pointer is
    // tested again before dragEnded().
    const QPointer<ZUNOOutlineViewDelegate> controller = m_outlineDelegate;
    const QModelIndexList rows = selectionModel() ? selectionModel()->selectedRows() : QModelIndexList();
    if (!controller || rows.isEmpty())
        return;
    auto *drag = new QDrag(this);
    // The drag takes ownership of the data, hence the release().
    drag->setMimeData(controller->writeItems(rows).release());
    drag->exec(controller->draggingSourceOperationMask(true), Qt::MoveAction);
    if (controller)
        controller->dragEnded();
}

ZUNOOutlineView::DropPosition ZUNOOutlineView::dropPosition(const QPoint &pos) const
{
    const QModelIndex index = indexAt(pos);
    if (!index.isValid())
        return {};
    // The same bands as the view's own drop indicator.
    const QRect rect = visualRect(index);
    // An 18 high row has a margin of 3: offsets 0 to 2 mean above, 15 to 17 below, 3 to 14 onto
    // the row. For row 2 of a parent, above gives child index 2 and below 3.
    const int margin = qBound(2, qRound(qreal(rect.height()) / 5.5), 12);
    if (pos.y() - rect.top() < margin)
        return {index.parent(), index.row()};
    if (rect.bottom() - pos.y() < margin)
        return {index.parent(), index.row() + 1};
    return {index, -1};
}

void ZUNOOutlineView::dragEnterEvent(QDragEnterEvent *event)
{
    dragMoveEvent(event);
}

void ZUNOOutlineView::dragMoveEvent(QDragMoveEvent *event)
{
    const DropPosition at = dropPosition(event->position().toPoint());
    const Qt::DropAction action =
        m_outlineDelegate
            ? m_outlineDelegate->validateDrop(event->mimeData(), event->source(), at.item, at.childIndex)
            : Qt::IgnoreAction;
    if (action == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    // accept() keeps the action set here; acceptProposedAction() would put the proposed one back.
    event->setDropAction(action);
    event->accept();
}

void ZUNOOutlineView::dropEvent(QDropEvent *event)
{
    // The base handler is not called, so the model's own drop handling does not run beside the
    // controller's.
    const DropPosition at = dropPosition(event->position().toPoint());
    if (!m_outlineDelegate ||
        !m_outlineDelegate->acceptDrop(event->mimeData(), event->source(), at.item, at.childIndex)) {
        event->ignore();
        return;
    }
    event->accept();
}

} // namespace zuno::packaging
