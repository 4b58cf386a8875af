#include "packaging/outline/ui/ZUNOOutlineViewDelegate.h"

#include "core/ui/ZUNOBaseViewController.h"
#include "packaging/outline/ZUNOFolderItem.h"
#include "packaging/outline/ZUNOOutlineData.h"
#include "packaging/outline/ZUNOSearchFolderItem.h"
#include "packaging/outline/ZUNOTreeController.h"
#include "packaging/outline/ui/ZUNOExternalControls.h"
#include "packaging/outline/ui/ZUNOImageAndTextCell.h"
#include "packaging/outline/ui/ZUNOOutlineView.h"
#include "platform/Clock.h"
#include "platform/RunLoop.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QThread>

namespace zuno::packaging {

namespace {

// Set while the end of an edit is handled, in every controller: the editor's own ending
// (focus loss while it closes) then passes at once.
bool s_endingEdit = false;

// The title a search hit gets after a rename: the folders of the old title kept in front of
// the new name ("/Library/Fonts/a.ttf" renamed to "b.ttf" gives "/Library/Fonts/b.ttf").
QString titleKeepingFolders(const QString &oldTitle, const QString &newName)
{
    const qsizetype slash = oldTitle.lastIndexOf(u'/');
    if (slash < 0)
        return newName;
    return oldTitle.left(slash + 1) + newName;
}

// An independent copy of a drop's data: the drag's own goes with the drag.
std::shared_ptr<const QMimeData> copyOfMimeData(const QMimeData *data)
{
    auto copy = std::make_shared<QMimeData>();
    for (const QString &format : data->formats())
        copy->setData(format, data->data(format));
    return copy;
}

// A row's position in the model: the rows from the top level down.
QList<int> indexPathOf(const QModelIndex &row)
{
    QList<int> path;
    for (QModelIndex up = row; up.isValid(); up = up.parent())
        path.prepend(up.row());
    return path;
}

} // namespace

const QString ZUNOOutlineViewDelegate::InternalNodesType = QStringLiteral("application/x-zuno-outline-nodes");
const QString ZUNOOutlineViewDelegate::WebUrlsWithTitlesType = QStringLiteral("text/x-moz-url");

ZUNOOutlineViewDelegate::ZUNOOutlineViewDelegate(QObject *parent)
    : QObject(parent), m_folderWatch(std::make_unique<OutlineFolderWatch>(
                           [this](const QStringList &folders) { fileSystemEventsArrived(folders); })),
      m_fileDrop(std::make_unique<OutlineFileDrop>())
{
}

ZUNOOutlineViewDelegate::~ZUNOOutlineViewDelegate()
{
    m_fileDrop->endWithin(FileDropEndWaitMs);
    m_folderWatch.reset();
    disconnectViewAndModel();
}

// --- Connections ------------------------------------------------------------------------------

void ZUNOOutlineViewDelegate::setOutlineView(ZUNOOutlineView *outlineView)
{
    disconnectViewAndModel();
    m_outlineView = outlineView;
    connectViewAndModel();
}

void ZUNOOutlineViewDelegate::setTreeController(ZUNOTreeController *treeController)
{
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
    if (!platform::RunLoop::isMainThread()) {
        platform::RunLoop::runOnMainThreadAndWait([this, root] { setContent(root); });
        return;
    }
    m_rootNode = root;
    if (root) {
        root->setTreeController(m_treeController);
        root->updateChildIndexPaths();
    }
    const OutlineNodeList selected = selectedNodes();
    if (m_treeController)
        m_treeController->setContent(root);
    reselect(selected);
    if (!firstSelectedRow().isValid() && !m_overrideView.get())
        replaceContentsWithView(nullptr);
    setupTabbing();
}

void ZUNOOutlineViewDelegate::reselect(const OutlineNodeList &nodes)
{
    if (!m_treeController)
        return;
    // The selection the reset cleared comes back by node, as the controller's own change.
    ZUNOOutlineSelectionModel *selection = m_treeController->selectionModel();
    ZUNOOutlineSelectionModel::Unasked unasked(*selection);
    for (const OutlineNodePtr &node : nodes) {
        const QModelIndex row = treeNodeForOutlineNode(node);
        if (row.isValid() && !selection->isSelected(row))
            selection->select(row, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

// --- Selection --------------------------------------------------------------------------------

OutlineNodePtr ZUNOOutlineViewDelegate::nodeAt(const QModelIndex &index) const
{
    return m_treeController ? m_treeController->nodeForIndex(index) : nullptr;
}

OutlineNodeList ZUNOOutlineViewDelegate::selectedNodes() const
{
    if (!m_treeController)
        return {};
    QModelIndexList rows = m_treeController->selectionModel()->selectedRows();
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

QModelIndex ZUNOOutlineViewDelegate::firstSelectedRow() const
{
    const OutlineNodeList nodes = selectedNodes();
    return nodes.isEmpty() ? QModelIndex() : m_treeController->indexForNode(nodes.first());
}

OutlineNodePtr ZUNOOutlineViewDelegate::firstSelectedNode() const
{
    const OutlineNodeList nodes = selectedNodes();
    return nodes.isEmpty() ? nullptr : nodes.first();
}

void ZUNOOutlineViewDelegate::selectNode(const OutlineNodePtr &node, bool extend)
{
    if (!m_treeController)
        return;
    ZUNOOutlineSelectionModel *selection = m_treeController->selectionModel();
    if (!node) {
        ZUNOOutlineSelectionModel::Unasked unasked(*selection);
        selection->clearSelection();
        return;
    }
    const QModelIndex row = treeNodeForOutlineNode(node);
    if (!row.isValid() || !shouldSelectItem(row))
        return;
    // The veto may have reloaded the outline (an edit restored): the row is looked up again.
    const QModelIndex current = treeNodeForOutlineNode(node);
    if (!current.isValid())
        return;
    {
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
    setContent(m_rootNode);
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        if (const OutlineNodePtr found = m_rootNode->findEquivalentChildRecursive(nodes[i]))
            selectNode(found, i > 0);
    }
}

bool ZUNOOutlineViewDelegate::selectFirstSelectableNode(const OutlineNodePtr &node)
{
    if (!node)
        return false;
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

QModelIndex ZUNOOutlineViewDelegate::treeNodeForOutlineNode(const OutlineNodePtr &node) const
{
    if (!m_treeController)
        return {};
    const QModelIndex row = m_treeController->indexForNode(node);
    // A row is shown when every row above it is expanded.
    if (m_outlineView) {
        for (QModelIndex up = row.parent(); up.isValid(); up = up.parent()) {
            if (!m_outlineView->isExpanded(up))
                return {};
        }
    }
    return row;
}

QModelIndex ZUNOOutlineViewDelegate::treeObjectAtIndexPath(const QList<int> &indexPath) const
{
    return m_treeController ? ZUNOOutlineSelectionModel::rowAtPath(m_treeController, indexPath)
                            : QModelIndex();
}

OutlineNodePtr ZUNOOutlineViewDelegate::outlineNodeAtIndexPath(const QList<int> &indexPath) const
{
    return nodeAt(treeObjectAtIndexPath(indexPath));
}

OutlineNodePtr ZUNOOutlineViewDelegate::outlineNodeAtRow(int row) const
{
    if (!m_outlineView || !m_treeController || row < 0)
        return nullptr;
    QModelIndex index = m_treeController->index(0, 0);
    for (int i = 0; i < row && index.isValid(); ++i)
        index = m_outlineView->indexBelow(index);
    return nodeAt(index);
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
    disableAllExternalControls();
    if (newNode && newNode->dataObject()) {
        newNode->dataObject()->updateViewWithData(newNode, true);
        newNode->dataObject()->updateToolbarAndMenuControls(newNode);
        setupTabbing();
    }
    if (m_host.notifySelectionChanged)
        m_host.notifySelectionChanged(oldNode, newNode);
    showDataViewOf(newNode);
}

void ZUNOOutlineViewDelegate::replaceContentsWithView(QWidget *view)
{
    if (m_viewController)
        m_viewController->replaceMyContentsWithView(view ? view : m_noSelectionView.get());
}

void ZUNOOutlineViewDelegate::switchToOverrideView(QWidget *view)
{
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
    if (data && !data->updateDataFromView(selected, false))
        return false;
    if (data)
        data->updateViewWithData(selected, false);
    if (m_host.notifySelectionChanged)
        m_host.notifySelectionChanged(selected, selected);
    showDataViewOf(selected);
    return true;
}

bool ZUNOOutlineViewDelegate::prepareToSwitchNodes()
{
    const OutlineNodePtr selected = firstSelectedNode();
    if (selected && selected->dataObject() && !selected->dataObject()->updateDataFromView(selected, true))
        return false;
    m_lastSelectedNode = selected;
    return true;
}

// --- Host controls ----------------------------------------------------------------------------

void ZUNOOutlineViewDelegate::refreshExternalControls()
{
    if (m_refreshingExternalControls)
        return;
    m_refreshingExternalControls = true;
    disableAllExternalControls();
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
    QWidget *afterOutline = first ? first : m_nextTabControl.data();
    if (m_outlineView && afterOutline)
        QWidget::setTabOrder(m_outlineView, afterOutline);
    if (last && m_nextTabControl)
        QWidget::setTabOrder(last, m_nextTabControl);
}

// --- Actions and menus ------------------------------------------------------------------------

bool ZUNOOutlineViewDelegate::performActionOnSelectedItems(QObject *sender)
{
    return performActionOnItem(firstSelectedNode(), sender);
}

bool ZUNOOutlineViewDelegate::performActionOnItem(const OutlineNodePtr &node, QObject *sender)
{
    if (!node || !node->dataObject())
        return false;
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
    m_outlineView->edit(row);
}

bool ZUNOOutlineViewDelegate::shouldEditTableColumn(const QModelIndex &index, const QEvent *event)
{
    if (event && event->type() == QEvent::KeyPress) {
        const int key = static_cast<const QKeyEvent *>(event)->key();
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab)
            return false;
    }
    const OutlineNodePtr node = nodeAt(index);
    if (!node || !node->isEditable())
        return false;
    m_prevRenameString = node->title();
    m_isEditing = true;
    return true;
}

bool ZUNOOutlineViewDelegate::textShouldEndEditing(const QString &text)
{
    if (s_endingEdit)
        return true;
    s_endingEdit = true;
    const OutlineNodePtr node = firstSelectedNode();
    const std::shared_ptr<ZUNOOutlineData> data = node ? node->dataObject() : nullptr;
    if (data) {
        if (m_host.notifyStartRename)
            m_host.notifyStartRename(*this);
        else
            stopFileSystemMonitoring();
        const QString oldTitle = node->title();
        const std::optional<bool> renamed = data->rename(node, text);
        if (renamed.value_or(false)) {
            node->changedFrom(oldTitle, text);
            // A search hit is titled with its path: the folders stay in front.
            if (m_prevRenameString.contains(u'/'))
                node->setTitle(titleKeepingFolders(m_prevRenameString, text));
        }
        if (m_host.notifyEndRename)
            m_host.notifyEndRename(*this);
        else
            restartFileSystemMonitoring();
        if (renamed == false) {
            s_endingEdit = false;
            return false;
        }
    }
    m_isEditing = false;
    // Later, once the editor has closed; a node gone by then only reloads the outline.
    std::weak_ptr<ZUNOOutlineNode> edited = node;
    platform::Clock::instance().singleShot(100, this, [this, edited] { restoreAfterEdit(edited.lock()); });
    s_endingEdit = false;
    return true;
}

void ZUNOOutlineViewDelegate::restoreAfterEdit(const OutlineNodePtr &node)
{
    if (const auto hit = std::dynamic_pointer_cast<ZUNOSearchFolderItem>(node))
        hit->setTitle(ZUNOFolderItem::stripRootFromFileName(hit->fullPath()));
    // Before the reload, whose expansions select again: the edit must not be restored twice.
    m_isEditing = false;
    setContent(m_rootNode);
}

// --- Rows -------------------------------------------------------------------------------------

bool ZUNOOutlineViewDelegate::shouldSelectItem(const QModelIndex &index)
{
    const OutlineNodePtr node = nodeAt(index);
    if (!node || !node->canSelect())
        return false;
    const OutlineNodePtr current = firstSelectedNode();
    if (m_isEditing)
        restoreAfterEdit(current);
    bool answer = true;
    if (current && current->dataObject())
        answer = current->dataObject()->updateDataFromView(current, node != current);
    if (!m_isExpanding)
        m_lastSelectedNode = current;
    return answer;
}

void ZUNOOutlineViewDelegate::outlineViewSelectionDidChange()
{
    const OutlineNodeList nodes = selectedNodes();
    QList<std::weak_ptr<ZUNOOutlineNode>> handled;
    for (const OutlineNodePtr &node : nodes)
        handled << node;
    const bool same = std::equal(handled.cbegin(), handled.cend(), m_handledSelection.cbegin(),
                                 m_handledSelection.cend(), [](const auto &a, const auto &b) {
                                     return !a.owner_before(b) && !b.owner_before(a) && !b.expired();
                                 });
    if (same)
        return;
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
        if (node == m_lastSelectedNode)
            return;
        switchNode(m_lastSelectedNode, node);
        if (!m_isExpanding)
            m_lastSelectedNode = node;
    } else {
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
    return node && node->isHeader() ? 32 : 18;
}

ZUNOImageAndTextCell *ZUNOOutlineViewDelegate::dataCellForTableColumn(int column) const
{
    return m_outlineView && column == 0 ? m_outlineView->nameCell() : nullptr;
}

void ZUNOOutlineViewDelegate::willDisplayCell(ZUNOImageAndTextCell &cell, const QModelIndex &index) const
{
    if (!m_treeController ||
        m_treeController->headerData(index.column(), Qt::Horizontal) != ZUNOTreeController::NameColumn)
        return;
    const OutlineNodePtr node = nodeAt(index);
    if (!node)
        return;
    cell.setImage(node->icon());
    cell.setNodeType(node->nodeType());
    cell.setIndentation(node->indentation());
}

// --- File-system watch ------------------------------------------------------------------------

QStringList ZUNOOutlineViewDelegate::pathsToWatch() const
{
    return m_folderWatch->paths();
}

qint32 ZUNOOutlineViewDelegate::stopMonitoringQty() const
{
    return m_folderWatch->stopCount();
}

bool ZUNOOutlineViewDelegate::isWatching() const
{
    return m_folderWatch->isWatching();
}

void ZUNOOutlineViewDelegate::startFileSystemMonitoring(const QStringList &paths)
{
    m_folderWatch->start(paths);
}

void ZUNOOutlineViewDelegate::doStartFileSystemMonitoring(const QStringList &paths)
{
    m_folderWatch->startIfStopped(paths);
}

void ZUNOOutlineViewDelegate::stopFileSystemMonitoring()
{
    m_folderWatch->stop();
}

void ZUNOOutlineViewDelegate::restartFileSystemMonitoring()
{
    m_folderWatch->restart();
}

void ZUNOOutlineViewDelegate::fileSystemEventsArrived(const QStringList &folders)
{
    if (stopMonitoringQty() > 0)
        return;
    const OutlineNodePtr root = m_rootNode;
    if (!root)
        return;
    bool changed = false;
    for (const QString &folder : folders)
        changed = root->notifyAboutFileSystemChange(folder) || changed;
    if (changed)
        setContent(root);
}

// --- Drag and drop ----------------------------------------------------------------------------

Qt::DropActions ZUNOOutlineViewDelegate::draggingSourceOperationMask(bool) const
{
    return Qt::MoveAction;
}

std::unique_ptr<QMimeData> ZUNOOutlineViewDelegate::writeItems(const QModelIndexList &rows)
{
    m_dragNodesArray.clear();
    for (const QModelIndex &row : rows)
        m_dragNodesArray << QPersistentModelIndex(row);
    auto data = std::make_unique<QMimeData>();
    data->setData(InternalNodesType, QByteArray());
    return data;
}

void ZUNOOutlineViewDelegate::dragEnded()
{
    m_dragNodesArray.clear();
}

std::optional<QStringList> ZUNOOutlineViewDelegate::fileNamesOf(const QMimeData *data)
{
    if (!data || !data->hasUrls())
        return std::nullopt;
    QStringList names;
    for (const QUrl &url : data->urls()) {
        if (!url.isLocalFile())
            return std::nullopt;
        names << url.toLocalFile();
    }
    return names;
}

Qt::DropAction ZUNOOutlineViewDelegate::validateDrop(const QMimeData *data, const QObject *,
                                                     const QModelIndex &item, int)
{
    if (!m_allowDragAndDrop)
        return Qt::IgnoreAction;
    if (item.isValid()) {
        const OutlineNodePtr node = nodeAt(item);
        if (!node || !node->isDropable() || !isValidObject(data, node))
            return Qt::IgnoreAction;
    } else if (!m_allowDropOnNoNode) {
        return Qt::IgnoreAction;
    }
    return fileNamesOf(data) ? Qt::CopyAction : Qt::MoveAction;
}

bool ZUNOOutlineViewDelegate::isValidObject(const QMimeData *data, const OutlineNodePtr &node)
{
    const std::shared_ptr<ZUNOOutlineData> object = node ? node->dataObject() : nullptr;
    if (!object)
        return false;
    const std::optional<QStringList> names = fileNamesOf(data);
    if (!names)
        return object->isValidDropFile(QString());
    bool any = false;
    for (qsizetype i = names->size() - 1; i >= 0; --i)
        any = object->isValidDropFile(names->at(i)) || any;
    return any;
}

std::optional<ZUNOOutlineDragAndDropContext> ZUNOOutlineViewDelegate::dragAndDropContext() const
{
    return m_fileDrop->context();
}

void ZUNOOutlineViewDelegate::setDragAndDropContext(
    const std::optional<ZUNOOutlineDragAndDropContext> &context)
{
    m_fileDrop->setContext(context);
}

bool ZUNOOutlineViewDelegate::acceptDrop(const QMimeData *data, const QObject *source,
                                         const QModelIndex &item, int childIndex)
{
    const OutlineNodePtr parent = item.isValid() ? outlineNodeAtIndexPath(indexPathOf(item)) : m_rootNode;
    if (parent)
        parent->outlineNodeDidExpand();
    ZUNOOutlineDragAndDropContext context{copyOfMimeData(data), childIndex, QPersistentModelIndex(item),
                                          parent, nullptr};
    if (!m_fileDrop->begin(context))
        return false;
    // Rows dragged from another outline are not ours, whatever the drag left in dragNodesArray.
    const bool ownRows = data->hasFormat(InternalNodesType) && source && source == m_outlineView;
    bool accepted = true;
    if (ownRows)
        handleInternalDrops(context);
    else if (data->hasFormat(WebUrlsWithTitlesType))
        handleWebURLDrops(context);
    else if (fileNamesOf(data)) {
        // A started file drop keeps the context until its thread ends it.
        if (handleFileBasedDrops(context))
            return true;
        accepted = false;
    } else if (data->hasUrls())
        handleURLBasedDrops(context);
    else
        accepted = false;
    setDragAndDropContext(std::nullopt);
    return accepted;
}

bool ZUNOOutlineViewDelegate::nodeIntersectsWith(const QModelIndex &row, const QModelIndex &other)
{
    if (!row.isValid() || !other.isValid())
        return false;
    const QList<int> rowPath = indexPathOf(row);
    const QList<int> otherPath = indexPathOf(other);
    return otherPath.size() >= rowPath.size() &&
           std::equal(rowPath.cbegin(), rowPath.cend(), otherPath.cbegin());
}

void ZUNOOutlineViewDelegate::handleInternalDrops(const ZUNOOutlineDragAndDropContext &context)
{
    OutlineNodeList moved;
    for (qsizetype i = m_dragNodesArray.size() - 1; i >= 0; --i) {
        const QModelIndex row = m_dragNodesArray.at(i);
        if (nodeIntersectsWith(row, context.parentTreeNode))
            continue;
        const OutlineNodePtr node = nodeAt(row);
        const std::shared_ptr<ZUNOOutlineData> data = node ? node->dataObject() : nullptr;
        if (data && data->moveTo(context.parentNode).value_or(false))
            moved << node;
    }
    setContent(m_rootNode);
    if (!moved.isEmpty())
        selectShownRowsOf(moved);
}

void ZUNOOutlineViewDelegate::handleWebURLDrops(const ZUNOOutlineDragAndDropContext &) {}

void ZUNOOutlineViewDelegate::handleURLBasedDrops(const ZUNOOutlineDragAndDropContext &) {}

bool ZUNOOutlineViewDelegate::handleFileBasedDrops(const ZUNOOutlineDragAndDropContext &context)
{
    if (!prepareToSwitchNodes())
        return false;
    if (m_host.dropBegin)
        m_host.dropBegin(context.parentNode);
    m_nodesToSelect.clear();
    stopFileSystemMonitoring();
    // The last drop's task has ended its work: its end, which cleared the context, came first.
    m_fileDrop->start(fileNamesOf(context.pasteBoard.get()).value_or(QStringList()), context.parentNode,
                      m_host.newNodeForFileDrop,
                      {[this](const OutlineNodePtr &node, const OutlineNodePtr &dropParent) {
                           insertDroppedNode(node, dropParent);
                       },
                       [this](const OutlineNodePtr &dropParent, bool lastFileInserted) {
                           endOfFileDrop(dropParent, lastFileInserted);
                       }});
    return true;
}

void ZUNOOutlineViewDelegate::endOfFileDrop(const OutlineNodePtr &dropParent, bool lastFileInserted)
{
    if (!lastFileInserted)
        restartDropContextAt(dropParent);
    finishFileBasedDrop(dragAndDropContext().value_or(ZUNOOutlineDragAndDropContext{}));
    restartFileSystemMonitoring();
    setDragAndDropContext(std::nullopt);
    emit fileDropFinished();
}

void ZUNOOutlineViewDelegate::restartDropContextAt(const OutlineNodePtr &dropParent)
{
    std::optional<ZUNOOutlineDragAndDropContext> context = dragAndDropContext();
    if (!context)
        return;
    context->parentNode = dropParent;
    context->nodeToAdd = nullptr;
    setDragAndDropContext(context);
}

void ZUNOOutlineViewDelegate::insertDroppedNode(const OutlineNodePtr &node, const OutlineNodePtr &dropParent)
{
    std::optional<ZUNOOutlineDragAndDropContext> context = dragAndDropContext();
    if (!context)
        return;
    // Every file starts at the drop parent.
    context->parentNode = dropParent;
    node->setTreeController(m_treeController);
    context->nodeToAdd = node;
    adjustNodesUsingContext(*context);
    if (context->nodeToAdd) {
        const OutlineNodePtr parent = context->parentNode ? context->parentNode : m_rootNode;
        parent->insertChildSorted(context->nodeToAdd);
        parent->refresh();
        m_nodesToSelect << context->nodeToAdd;
    }
    setDragAndDropContext(context);
}

void ZUNOOutlineViewDelegate::adjustNodesUsingContext(ZUNOOutlineDragAndDropContext &context)
{
    while (context.nodeToAdd) {
        const OutlineNodePtr parent = context.parentNode ? context.parentNode : m_rootNode;
        if (!parent)
            return;
        const OutlineNodePtr existing = parent->findEquivalentChild(context.nodeToAdd);
        if (!existing)
            return;
        context.parentNode = existing;
        if (!context.nodeToAdd->children().isEmpty()) {
            context.nodeToAdd = context.nodeToAdd->children().first();
            continue;
        }
        // The entry is in the tree already: its folder is listed again.
        context.nodeToAdd = nullptr;
        if (std::dynamic_pointer_cast<ZUNOFolderItem>(parent)) {
            parent->removeChildren();
            parent->outlineNodeDidCollapse();
            parent->outlineNodeDidExpand();
        }
    }
}

void ZUNOOutlineViewDelegate::finishFileBasedDrop(const ZUNOOutlineDragAndDropContext &context)
{
    if (m_host.dropEnd)
        m_host.dropEnd(context.parentNode);
    setContent(m_rootNode);
    if (const OutlineNodePtr last = selectShownRowsOf(m_nodesToSelect))
        switchNode(m_lastSelectedNode, last);
}

OutlineNodePtr ZUNOOutlineViewDelegate::selectShownRowsOf(const OutlineNodeList &nodes)
{
    if (!m_treeController)
        return nullptr;
    OutlineNodePtr last;
    for (const OutlineNodePtr &node : nodes) {
        if (treeNodeForOutlineNode(node).isValid())
            last = node;
    }
    if (!last)
        return nullptr;
    {
        ZUNOOutlineSelectionModel::Unasked unasked(*m_treeController->selectionModel());
        m_treeController->selectionModel()->clearSelection();
    }
    reselect(nodes);
    return last;
}

} // namespace zuno::packaging
