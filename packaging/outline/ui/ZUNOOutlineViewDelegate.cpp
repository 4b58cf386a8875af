/*
 * Stands between the outline's view, its tree model and the data objects behind the nodes: it
 * loads the content, lets the selected node's data refuse a selection change, and fills the detail
 * area and the host's controls. A change asked for passes shouldSelectItem(), which stores the old
 * node's edits, then outlineViewSelectionDidChange() and switchNode(). m_lastSelectedNode carries
 * the old node between these steps, and m_isExpanding guards it while rows unfold. File drops, and
 * title edits unless the host takes that over, pause the folder watch and must restart it.
 * setContent() reloads the model, so indexes taken earlier must be looked up again.
 */
#include "packaging/outline/ui/ZUNOOutlineViewDelegate.h"

#include "core/ui/ZUNOBaseViewController.h"
#include "packaging/outline/ZUNOOutlineData.h"
#include "packaging/outline/ZUNOTreeController.h"
#include "packaging/outline/ui/ZUNOExternalControls.h"
#include "packaging/outline/ui/ZUNOImageAndTextCell.h"
#include "packaging/outline/ui/ZUNOOutlineView.h"
#include "platform/Clock.h"
#include "platform/RunLoop.h"

namespace zuno::packaging {

const QString ZUNOOutlineViewDelegate::InternalNodesType = OutlineDragDrop::InternalNodesType;
const QString ZUNOOutlineViewDelegate::WebUrlsWithTitlesType = OutlineDragDrop::WebUrlsWithTitlesType;

ZUNOOutlineViewDelegate::ZUNOOutlineViewDelegate(QObject *parent)
    : QObject(parent), m_folderWatch(std::make_unique<OutlineFolderWatch>(
                           [this](const QStringList &folders) { fileSystemEventsArrived(folders); }))
{
}

ZUNOOutlineViewDelegate::~ZUNOOutlineViewDelegate()
{
    // The order matters: a file drop is ended first, with a bounded wait, while the view, the
    // model and the watch it works with still exist. The watch goes next, as its callable holds
    // this, and the view's and selection's callables go last.
    m_dragDrop.endWithin(FileDropEndWaitMs);
    m_folderWatch.reset();
    disconnectViewAndModel();
}

// --- Connections ------------------------------------------------------------------------------

void ZUNOOutlineViewDelegate::setOutlineView(ZUNOOutlineView *outlineView)
{
    // Detaching has to come before the pointer changes, because it clears the callables on the
    // view held so far. It lets go of the tree controller too, and connecting puts both back.
    disconnectViewAndModel();
    m_outlineView = outlineView;
    connectViewAndModel();
}

void ZUNOOutlineViewDelegate::setTreeController(ZUNOTreeController *treeController)
{
    // As with the view, the old selection model must lose its veto callable before the pointer to
    // it is replaced.
    disconnectViewAndModel();
    m_treeController = treeController;
    connectViewAndModel();
}

void ZUNOOutlineViewDelegate::disconnectViewAndModel()
{
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    // Nothing the view or the selection keep may call a controller that has let them go.
    if (m_treeController)
        m_treeController->selectionModel()->setShouldSelect(nullptr);
    if (m_outlineView) {
        // Another controller may have taken the view over meanwhile; its registration is left in
        // place.
        if (m_outlineView->outlineDelegate() == this)
            m_outlineView->setOutlineDelegate(nullptr);
        ZUNOImageAndTextCell *cell = m_outlineView->nameCell();
        cell->setWillDisplay(nullptr);
        cell->setRowHeight(nullptr);
        cell->setTextShouldEndEditing(nullptr);
    }
}

void ZUNOOutlineViewDelegate::connectViewAndModel()
{
    // The two halves are independent: with only a tree controller set, selections are already
    // vetoed and followed. The callables hold a bare this, so disconnectViewAndModel() must run
    // before the controller goes away.
    if (m_treeController) {
        ZUNOOutlineSelectionModel *selection = m_treeController->selectionModel();
        selection->setShouldSelect([this](const QModelIndex &index) { return shouldSelectItem(index); });
        m_connections << connect(selection, &QItemSelectionModel::selectionChanged, this,
                                 &ZUNOOutlineViewDelegate::outlineViewSelectionDidChange);
    }
    if (!m_outlineView)
        return;
    m_outlineView->setOutlineDelegate(this);
    m_connections << connect(m_outlineView, &QTreeView::expanded, this,
                             &ZUNOOutlineViewDelegate::outlineViewItemDidExpand);
    m_connections << connect(m_outlineView, &QTreeView::collapsed, this,
                             &ZUNOOutlineViewDelegate::outlineViewItemDidCollapse);
    ZUNOImageAndTextCell *cell = m_outlineView->nameCell();
    cell->setWillDisplay(
        [this](ZUNOImageAndTextCell &each, const QModelIndex &index) { willDisplayCell(each, index); });
    cell->setRowHeight([this](const QModelIndex &index) { return heightOfRowByItem(index); });
    cell->setTextShouldEndEditing([this](const QString &text) { return textShouldEndEditing(text); });
}

// --- Content ----------------------------------------------------------------------------------

void ZUNOOutlineViewDelegate::setContent(const OutlineNodePtr &root)
{
    // A call from another thread waits until the main thread has done the work, so the caller must
    // not hold a lock the main thread needs. root is captured by value and lives through the wait.
    if (!platform::RunLoop::isMainThread()) {
        platform::RunLoop::runOnMainThreadAndWait([this, root] { setContent(root); });
        return;
    }
    m_rootNode = root;
    if (root) {
        root->setTreeController(m_treeController);
        root->updateChildIndexPaths();
    }
    // Read before the model takes the new root, since its reset drops the selection; the same
    // nodes are then handed to reselect().
    const OutlineNodeList selected = selectedNodes();
    if (m_treeController)
        m_treeController->setContent(root);
    rows().reselect(selected);
    // With nothing selected after the reload the detail area falls back to the no-selection view,
    // unless an override view is up.
    if (!firstSelectedRow().isValid() && !m_overrideView.get())
        replaceContentsWithView(nullptr);
    setupTabbing();
}

// --- Selection --------------------------------------------------------------------------------

OutlineRows ZUNOOutlineViewDelegate::rows() const
{
    return OutlineRows(m_outlineView, m_treeController);
}

void ZUNOOutlineViewDelegate::selectNode(const OutlineNodePtr &node, bool extend)
{
    if (!m_treeController)
        return;
    ZUNOOutlineSelectionModel *selection = m_treeController->selectionModel();
    // No veto is asked for clearing; a caller that needs one asks first, as the view does for a
    // click on empty space.
    if (!node) {
        rows().clearSelection();
        return;
    }
    const QModelIndex row = treeNodeForOutlineNode(node);
    // The veto is asked here, and Unasked below keeps the selection model from asking again for
    // the same change.
    if (!row.isValid() || !shouldSelectItem(row))
        return;
    // The veto may have reloaded the outline (an edit restored): the row is looked up again.
    const QModelIndex current = treeNodeForOutlineNode(node);
    if (!current.isValid())
        return;
    {
        // The guard ends with this block, so selections set off by switchNode() are put to the
        // veto again.
        ZUNOOutlineSelectionModel::Unasked unasked(*selection);
        selection->setCurrentIndex(
            current, (extend ? QItemSelectionModel::Select : QItemSelectionModel::ClearAndSelect) |
                         QItemSelectionModel::Rows);
    }
    // The detail is filled even when the row was selected already.
    switchNode(m_lastSelectedNode, node);
}

void ZUNOOutlineViewDelegate::selectAndExpandNodes(const OutlineNodeList &nodes)
{
    if (!m_rootNode)
        return;
    for (const OutlineNodePtr &node : nodes)
        node->expandParentNodes(m_rootNode);
    // The reload lets the view unfold the parents marked above before any row is selected.
    setContent(m_rootNode);
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        // The nodes given may be other objects than those in the tree, so the tree's equivalent is
        // selected. Of three nodes found, the first replaces the selection and the other two
        // extend it.
        if (const OutlineNodePtr found = m_rootNode->findEquivalentChildRecursive(nodes[i]))
            selectNode(found, i > 0);
    }
}

bool ZUNOOutlineViewDelegate::selectFirstSelectableNode(const OutlineNodePtr &node)
{
    if (!node)
        return false;
    // Goes depth-first, a parent before its children. True means that a selectable node was found,
    // not that the veto let the selection go.
    if (node->canSelect()) {
        selectNode(node);
        if (!m_overrideView.get())
            replaceContentsWithView(dataViewOf(node));
        return true;
    }
    for (const OutlineNodePtr &child : OutlineNodeList(node->children())) {
        if (selectFirstSelectableNode(child))
            return true;
    }
    return false;
}

// --- Detail area ------------------------------------------------------------------------------

QWidget *ZUNOOutlineViewDelegate::dataViewOf(const OutlineNodePtr &node) const
{
    return node && node->dataObject() ? node->dataObject()->currentView() : nullptr;
}

void ZUNOOutlineViewDelegate::showDataViewOf(const OutlineNodePtr &node)
{
    if (!m_overrideView.get())
        replaceContentsWithView(dataViewOf(node));
}

void ZUNOOutlineViewDelegate::switchNode(const OutlineNodePtr &oldNode, const OutlineNodePtr &newNode)
{
    // Everything is switched off first and then set for the new node, so nothing of the old node's
    // state lingers. A null node, or one without data, sets nothing here.
    disableAllExternalControls();
    if (newNode && newNode->dataObject()) {
        newNode->dataObject()->updateViewWithData(newNode, true);
        newNode->dataObject()->updateToolbarAndMenuControls(newNode);
        setupTabbing();
    }
    // The host hears of the change after the data has filled its view and before that view is put
    // in place.
    if (m_host.notifySelectionChanged)
        m_host.notifySelectionChanged(oldNode, newNode);
    showDataViewOf(newNode);
}

void ZUNOOutlineViewDelegate::replaceContentsWithView(QWidget *view)
{
    // Null brings up the no-selection view, so callers can pass on dataViewOf() without testing
    // it.
    if (m_viewController)
        m_viewController->replaceMyContentsWithView(view ? view : m_noSelectionView.get());
}

void ZUNOOutlineViewDelegate::switchToOverrideView(QWidget *view)
{
    // While an override is held, showDataViewOf() leaves the detail area alone, so nodes can be
    // switched behind it until switchToDataView() drops it.
    m_overrideView.reset(view);
    replaceContentsWithView(view);
}

void ZUNOOutlineViewDelegate::switchToDataView()
{
    m_overrideView.reset();
    replaceContentsWithView(dataViewOf(firstSelectedNode()));
}

bool ZUNOOutlineViewDelegate::refreshCurrentSelection()
{
    const OutlineNodePtr selected = firstSelectedNode();
    const std::shared_ptr<ZUNOOutlineData> data = selected ? selected->dataObject() : nullptr;
    // Edits are read out of the view before it is filled again, or they would be overwritten. A
    // refusal ends the refresh. The argument false says that the node stays selected.
    if (data && !data->updateDataFromView(selected, false))
        return false;
    if (data)
        data->updateViewWithData(selected, false);
    // The same node twice lets the host tell a refresh from a switch.
    if (m_host.notifySelectionChanged)
        m_host.notifySelectionChanged(selected, selected);
    showDataViewOf(selected);
    return true;
}

bool ZUNOOutlineViewDelegate::prepareToSwitchNodes()
{
    const OutlineNodePtr selected = firstSelectedNode();
    // Here true says that the node is being left. On a refusal m_lastSelectedNode keeps its value;
    // with nothing selected the answer is yes and it becomes null.
    if (selected && selected->dataObject() && !selected->dataObject()->updateDataFromView(selected, true))
        return false;
    m_lastSelectedNode = selected;
    return true;
}

// --- Host controls ----------------------------------------------------------------------------

void ZUNOOutlineViewDelegate::refreshExternalControls()
{
    // The refresh can move the focus, and the view's focus events call this method again; the flag
    // cuts that loop short.
    if (m_refreshingExternalControls)
        return;
    m_refreshingExternalControls = true;
    disableAllExternalControls();
    // The answer is not used: the controls are updated even when the data refuses the refresh.
    refreshCurrentSelection();
    if (m_lastSelectedNode && m_lastSelectedNode->dataObject())
        m_lastSelectedNode->dataObject()->updateToolbarAndMenuControls(m_lastSelectedNode);
    m_refreshingExternalControls = false;
}

void ZUNOOutlineViewDelegate::disableAllExternalControls()
{
    if (m_externalControls)
        m_externalControls->disableAll();
}

void ZUNOOutlineViewDelegate::updateToolbarAndMenuControls()
{
    const OutlineNodePtr selected = firstSelectedNode();
    if (!selected || !selected->dataObject())
        return;
    selected->dataObject()->updateDataFromView(selected, false);
    selected->dataObject()->updateToolbarAndMenuControls(selected);
}

void ZUNOOutlineViewDelegate::setupTabbing()
{
    if (!m_prevTabControl && !m_nextTabControl)
        return;
    const OutlineNodePtr selected = firstSelectedNode();
    const std::shared_ptr<ZUNOOutlineData> data = selected ? selected->dataObject() : nullptr;
    QWidget *first = data ? data->firstTabControl(selected) : nullptr;
    QWidget *last = data ? data->lastTabControl(selected) : nullptr;
    // Tab goes from the outline to the data's first control, and from its last control to the next
    // host control. Without a first control the outline leads straight to the next one.
    QWidget *afterOutline = first ? first : m_nextTabControl.data();
    if (m_outlineView && afterOutline)
        QWidget::setTabOrder(m_outlineView, afterOutline);
    if (last && m_nextTabControl)
        QWidget::setTabOrder(last, m_nextTabControl);
}

// --- Actions and menus ------------------------------------------------------------------------

bool ZUNOOutlineViewDelegate::performActionOnSelectedItems(QObject *sender)
{
    // Only the first selected node acts, even when several are selected.
    return performActionOnItem(firstSelectedNode(), sender);
}

bool ZUNOOutlineViewDelegate::performActionOnItem(const OutlineNodePtr &node, QObject *sender)
{
    if (!node || !node->dataObject())
        return false;
    // No answer from performAction() counts as false.
    return node->dataObject()->performAction(sender).value_or(false);
}

QMenu *ZUNOOutlineViewDelegate::currentSelectionRightClickMenu()
{
    const OutlineNodePtr selected = firstSelectedNode();
    return selected && selected->dataObject() ? selected->dataObject()->rightClickMenu(selected) : nullptr;
}

// --- Rename -----------------------------------------------------------------------------------

void ZUNOOutlineViewDelegate::startRenameOfSelectedNode()
{
    const QModelIndex row = firstSelectedRow();
    if (!m_outlineView || !row.isValid())
        return;
    // The view's edit() asks shouldEditTableColumn.
    m_outlineView->setCurrentIndex(row);
    // This form of edit() arrives in the view as AllEditTriggers, so it passes although the view's
    // own trigger is only a click on a selected row.
    m_outlineView->edit(row);
}

OutlineTitleEdit::Steps ZUNOOutlineViewDelegate::titleEditSteps()
{
    // The steps are, in order, the start of an edit, its end, and the delayed restoring. A host
    // callable replaces the pause or restart of the watch, so a host should set both or neither;
    // with only the end one set, the pause made here is left for the host to undo.
    return {[this] {
                if (m_host.notifyStartRename)
                    m_host.notifyStartRename(*this);
                else
                    stopFileSystemMonitoring();
            },
            [this] {
                if (m_host.notifyEndRename)
                    m_host.notifyEndRename(*this);
                else
                    restartFileSystemMonitoring();
            },
            // Later, once the editor has closed; a node gone by then only reloads the outline.
            [this](const std::weak_ptr<ZUNOOutlineNode> &edited) {
                platform::Clock::instance().singleShot(100, this,
                                                       [this, edited] { restoreAfterEdit(edited.lock()); });
            }};
}

void ZUNOOutlineViewDelegate::restoreAfterEdit(const OutlineNodePtr &node)
{
    // Before the reload, whose expansions select again: the edit must not be restored twice.
    m_titleEdit.restore(node);
    setContent(m_rootNode);
}

// --- Rows -------------------------------------------------------------------------------------

bool ZUNOOutlineViewDelegate::shouldSelectItem(const QModelIndex &index)
{
    // The node is taken from index up front: restoring an edit below reloads the outline, after
    // which index may no longer be valid.
    const OutlineNodePtr node = nodeAt(index);
    if (!node || !node->canSelect())
        return false;
    const OutlineNodePtr current = firstSelectedNode();
    if (isEditing())
        restoreAfterEdit(current);
    bool answer = true;
    // With the selected node itself asked about, the data gets false and the node stays; for
    // another node it gets true, meaning it is left. Without data the answer is yes.
    if (current && current->dataObject())
        answer = current->dataObject()->updateDataFromView(current, node != current);
    // Recorded even on a refusal, as the old node for switchNode(). While rows unfold it is left
    // alone, because the last node is just being selected again.
    if (!m_isExpanding)
        m_lastSelectedNode = current;
    return answer;
}

void ZUNOOutlineViewDelegate::outlineViewSelectionDidChange()
{
    const OutlineNodeList nodes = selectedNodes();
    // Weak pointers remember the handled nodes without keeping them alive.
    QList<std::weak_ptr<ZUNOOutlineNode>> handled;
    for (const OutlineNodePtr &node : nodes)
        handled << node;
    // Two entries match when neither owner orders before the other, which means the same node
    // object. Order counts too, so A, B differs from B, A, and a node that has since died matches
    // nothing.
    const bool same = std::equal(handled.cbegin(), handled.cend(), m_handledSelection.cbegin(),
                                 m_handledSelection.cend(), [](const auto &a, const auto &b) {
                                     return !a.owner_before(b) && !b.owner_before(a) && !b.expired();
                                 });
    if (same)
        return;
    // Stored before the handlers run, so a repeated signal they set off for the same nodes ends at
    // the test above.
    m_handledSelection = handled;
    if (nodes.size() > 1) {
        removeSubview();
        m_lastSelectedNode.reset();
        if (const std::shared_ptr<ZUNOOutlineData> data = nodes.first()->dataObject())
            data->updateViewWithData(nodes.first(), false);
        if (m_host.notifyMultipleSelectionChanged)
            m_host.notifyMultipleSelectionChanged(nodes);
    } else if (nodes.size() == 1) {
        const OutlineNodePtr node = nodes.first();
        // The last node selected again needs no switch here; selectNode() makes that call itself.
        if (node == m_lastSelectedNode)
            return;
        switchNode(m_lastSelectedNode, node);
        if (!m_isExpanding)
            m_lastSelectedNode = node;
    } else {
        // switchNode() runs only if there was a last node, so the host is not told of leaving
        // nothing.
        if (m_lastSelectedNode)
            switchNode(m_lastSelectedNode, nullptr);
        removeSubview();
        m_lastSelectedNode.reset();
    }
}

void ZUNOOutlineViewDelegate::outlineViewItemDidExpand(const QModelIndex &index)
{
    const OutlineNodePtr node = nodeAt(index);
    if (!node)
        return;
    node->outlineNodeDidExpand();
    // The rows below have moved: the last node is selected again.
    const bool wasExpanding = m_isExpanding;
    // The earlier value is put back afterwards, not false: expansions can nest, and an inner one
    // must not end the outer one's protection of m_lastSelectedNode.
    m_isExpanding = true;
    selectNode(m_lastSelectedNode);
    m_isExpanding = wasExpanding;
}

void ZUNOOutlineViewDelegate::outlineViewItemDidCollapse(const QModelIndex &index)
{
    if (const OutlineNodePtr node = nodeAt(index))
        node->outlineNodeDidCollapse();
}

bool ZUNOOutlineViewDelegate::isGroupItem(const QModelIndex &index) const
{
    const OutlineNodePtr node = nodeAt(index);
    return node && !node->canSelect() && !node->isHeader();
}

int ZUNOOutlineViewDelegate::heightOfRowByItem(const QModelIndex &index) const
{
    const OutlineNodePtr node = nodeAt(index);
    // A row without a node gets the ordinary 18 as well.
    return node && node->isHeader() ? 32 : 18;
}

ZUNOImageAndTextCell *ZUNOOutlineViewDelegate::dataCellForTableColumn(int column) const
{
    return m_outlineView && column == 0 ? m_outlineView->nameCell() : nullptr;
}

void ZUNOOutlineViewDelegate::willDisplayCell(ZUNOImageAndTextCell &cell, const QModelIndex &index) const
{
    // The column is recognised by its header text, not its number; in other columns the cell is
    // left as it is.
    if (!m_treeController ||
        m_treeController->headerData(index.column(), Qt::Horizontal) != ZUNOTreeController::NameColumn)
        return;
    const OutlineNodePtr node = nodeAt(index);
    if (!node)
        return;
    // One cell draws row after row, so all three are set together; one left out would carry over
    // from the row drawn before.
    cell.setImage(node->icon());
    cell.setNodeType(node->nodeType());
    cell.setIndentation(node->indentation());
}

// --- File-system watch ------------------------------------------------------------------------

void ZUNOOutlineViewDelegate::fileSystemEventsArrived(const QStringList &folders)
{
    // Events that arrive during a pause are dropped, not kept for later.
    if (stopMonitoringQty() > 0)
        return;
    // This copy keeps the root alive even if a notification leads to other content being set.
    const OutlineNodePtr root = m_rootNode;
    if (!root)
        return;
    bool changed = false;
    // The call stands before the || so that it is made for every folder. The other way round, a
    // change in the first of three folders would leave the other two unnotified. The reload then
    // happens once for all of them.
    for (const QString &folder : folders)
        changed = root->notifyAboutFileSystemChange(folder) || changed;
    if (changed)
        setContent(root);
}

// --- Drag and drop ----------------------------------------------------------------------------

bool ZUNOOutlineViewDelegate::fileDropBegins(const OutlineNodePtr &parent)
{
    // A refusal returns before the host is told and before the watch is paused, so nothing has to
    // be undone.
    if (!prepareToSwitchNodes())
        return false;
    if (m_host.dropBegin)
        m_host.dropBegin(parent);
    stopFileSystemMonitoring();
    return true;
}

void ZUNOOutlineViewDelegate::finishFileDrop(const ZUNOOutlineDragAndDropContext &context)
{
    // The restart comes after the reload, so the watch stays paused while the outline takes in the
    // dropped files. It is the counterpart of the stop in fileDropBegins().
    finishFileBasedDrop(context);
    restartFileSystemMonitoring();
}

void ZUNOOutlineViewDelegate::finishFileBasedDrop(const ZUNOOutlineDragAndDropContext &context)
{
    // The host is told before the reload, so changes it makes to the nodes here are shown by it.
    if (m_host.dropEnd)
        m_host.dropEnd(context.parentNode);
    setContent(m_rootNode);
    // With none of the nodes shown, last is null and the detail area stays as the reload left it.
    if (const OutlineNodePtr last = rows().selectShownRowsOf(nodesToSelect()))
        switchNode(m_lastSelectedNode, last);
}

} // namespace zuno::packaging
