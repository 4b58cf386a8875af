#pragma once
// The outline controller: it stands between an outline view (ZUNOOutlineView), the tree
// controller showing the node tree (ZUNOTreeController, with its selection model) and a detail
// area owned by a view controller. It keeps the root node and reloads the outline from it
// (setContent), shows the selected node's detail view through the node's data object (which
// may refuse to give up its edits, keeping the selection where it is), renames titles in
// place through the data object, switches the host's controls off before a node turns its
// own on, sets the tab order through the detail view and tells the host about selection
// changes and renames. It watches the shown folders for changes (startFileSystemMonitoring),
// and is the view's drag source and drop target: rows dragged within the outline are moved by
// their data objects; dropped files become nodes that the host makes, on a thread of the
// drop's own, and that the controller merges into the tree on the main thread. The drag and
// drop is an OutlineDragDrop, which asks the controller what it needs through its Outline
// interface; the rows are found by node through OutlineRows, and a title edit is an
// OutlineTitleEdit.
//
// Ownership: the view, the tree controller and the tab controls are the host's (held
// weakly); the view controller, the override and no-selection views and the host's controls
// are kept. Host callbacks are called only when set.
//
// Threads: everything runs on the main thread; setContent() called on another thread runs
// there and waits for it, so its caller must hold no lock the main thread may want. A file
// drop is an OutlineFileDrop, a tracked task (platform/TrackedTask.h): its thread calls the host's
// newNodeForFileDrop and hands each node to the main thread, waiting for it; the tree and the
// model change only on the main thread. The controller's end cancels a running drop (no
// further file is asked for, nothing more reaches the tree or the host) and waits for it at
// most FileDropEndWaitMs; past that bound it lets the drop's thread end on its own, holding
// only its own copies of the host's newNodeForFileDrop and of the drop parent (released on the
// main thread). The watch's suspension count may be changed from any thread. The watch's
// stream lives on the thread that called startFileSystemMonitoring() (its events are handled
// there); a suspension that ends on another thread has the stream made again there by a
// queued call.

#include "core/ui/ZUNOViewReference.h"
#include "packaging/outline/ZUNOOutlineNode.h"
#include "packaging/outline/ui/OutlineDragDrop.h"
#include "packaging/outline/ui/OutlineFolderWatch.h"
#include "packaging/outline/ui/OutlineRows.h"
#include "packaging/outline/ui/OutlineTitleEdit.h"
#include "packaging/outline/ui/ZUNOOutlineDragAndDropContext.h"

#include <QObject>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QEvent;
class QMenu;
class QMimeData;

namespace zuno::core {
class ZUNOBaseViewController;
}

namespace zuno::packaging {

class ZUNOExternalControls;
class ZUNOImageAndTextCell;
class ZUNOOutlineView;
class ZUNOTreeController;

class ZUNOOutlineViewDelegate : public QObject, private OutlineDragDrop::Outline {
    Q_OBJECT

public:
    // What the host hears and answers; each is called only when set.
    struct HostCallbacks {
        // After the detail switched from the old node to the new one (either may be none).
        std::function<void(const OutlineNodePtr &oldNode, const OutlineNodePtr &newNode)>
            notifySelectionChanged;
        // Several rows are selected: their nodes in row order.
        std::function<void(const OutlineNodeList &nodes)> notifyMultipleSelectionChanged;
        // Before and after a file drop, with the drop parent.
        std::function<void(const OutlineNodePtr &parent)> dropBegin;
        std::function<void(const OutlineNodePtr &parent)> dropEnd;
        // A new node for a dropped file (on the drop's thread), or none to skip it. The drop
        // calls its own copy: a call may end after the controller (see FileDropEndWaitMs), so
        // the callable keeps alive what it uses; platform::TrackedTask::currentIsCancelled()
        // tells a long call that the drop was cancelled.
        std::function<OutlineNodePtr(const QString &path, const OutlineNodePtr &parent)> newNodeForFileDrop;
        // Kept for the host; nothing calls it.
        std::function<OutlineNodePtr(const QUrl &url, const QString &title, const OutlineNodePtr &parent)>
            newNodeForWebUrlDrop;
        // The menu for a right-click on empty space; not owned.
        std::function<QMenu *(ZUNOOutlineView *view)> rightClickMenuForNoSelection;
        // Before a rename is carried out and after it was tried.
        std::function<void(ZUNOOutlineViewDelegate &controller)> notifyStartRename;
        std::function<void(ZUNOOutlineViewDelegate &controller)> notifyEndRename;
    };

    // How long the controller's end waits for a cancelled file drop: the host's call for the
    // file in progress (a copy of one file, as a rule) ends well within it.
    static constexpr qint64 FileDropEndWaitMs = 5000;

    explicit ZUNOOutlineViewDelegate(QObject *parent = nullptr);
    // Cancels a running file drop and waits for it (at most FileDropEndWaitMs), then stops the
    // file-system watch.
    ~ZUNOOutlineViewDelegate() override;

    // --- Connections ----------------------------------------------------------------------
    // The view shows the tree controller; the controller hears the view's expansions, the
    // selection's changes and its veto, and the name cell's questions.
    ZUNOOutlineView *outlineView() const { return m_outlineView; }
    void setOutlineView(ZUNOOutlineView *outlineView);
    ZUNOTreeController *treeController() const { return m_treeController; }
    void setTreeController(ZUNOTreeController *treeController);
    std::shared_ptr<core::ZUNOBaseViewController> viewController() const { return m_viewController; }
    void setViewController(const std::shared_ptr<core::ZUNOBaseViewController> &viewController)
    {
        m_viewController = viewController;
    }
    HostCallbacks &host() { return m_host; }
    const HostCallbacks &host() const { return m_host; }

    // --- Properties -----------------------------------------------------------------------
    // Kept for the host.
    QVariantList contents() const { return m_contents; }
    void setContents(const QVariantList &contents) { m_contents = contents; }
    QWidget *overrideView() const { return m_overrideView.get(); }
    void setOverrideView(QWidget *view) { m_overrideView.reset(view); }
    QWidget *noSelectionView() const { return m_noSelectionView.get(); }
    void setNoSelectionView(QWidget *view) { m_noSelectionView.reset(view); }
    bool allowDragAndDrop() const { return m_dragDrop.allowDragAndDrop(); }
    void setAllowDragAndDrop(bool allow) { m_dragDrop.setAllowDragAndDrop(allow); }
    bool allowDropOnNoNode() const { return m_dragDrop.allowDropOnNoNode(); }
    void setAllowDropOnNoNode(bool allow) { m_dragDrop.setAllowDropOnNoNode(allow); }
    // Kept for the host.
    QWidget *parentWindow() const { return m_parentWindow; }
    void setParentWindow(QWidget *window) { m_parentWindow = window; }
    QWidget *prevTabControl() const { return m_prevTabControl; }
    void setPrevTabControl(QWidget *control) { m_prevTabControl = control; }
    QWidget *nextTabControl() const { return m_nextTabControl; }
    void setNextTabControl(QWidget *control) { m_nextTabControl = control; }
    std::shared_ptr<ZUNOExternalControls> externalControlsEnabled() const { return m_externalControls; }
    void setExternalControlsEnabled(const std::shared_ptr<ZUNOExternalControls> &controls)
    {
        m_externalControls = controls;
    }
    QString prevRenameString() const { return m_titleEdit.prevRenameString(); }
    QList<QPersistentModelIndex> dragNodesArray() const { return m_dragDrop.dragNodesArray(); }
    void setDragNodesArray(const QList<QPersistentModelIndex> &rows) { m_dragDrop.setDragNodesArray(rows); }
    OutlineNodePtr lastSelectedNode() const { return m_lastSelectedNode; }
    void setLastSelectedNode(const OutlineNodePtr &node) { m_lastSelectedNode = node; }
    // Kept for the host.
    bool deleteInProgess() const { return m_deleteInProgess; }
    void setDeleteInProgess(bool inProgress) { m_deleteInProgess = inProgress; }
    bool isEditing() const { return m_titleEdit.isEditing(); }
    OutlineNodePtr rootNode() const { return m_rootNode; }
    bool isExpanding() const { return m_isExpanding; }
    QStringList pathsToWatch() const { return m_folderWatch->paths(); }
    bool refreshingExternalControls() const { return m_refreshingExternalControls; }
    qint32 stopMonitoringQty() const { return m_folderWatch->stopCount(); }
    // The nodes to select after a file drop.
    OutlineNodeList nodesToSelect() const { return m_dragDrop.nodesToSelect(); }

    // --- Content --------------------------------------------------------------------------
    // root becomes the root node and its children the top-level rows; the outline reloads
    // (restoring the remembered expansion), the selected nodes stay selected, the detail shows
    // the no-selection view when nothing is selected (and no override view is set), and the
    // tab order is set up again. Every reload goes through here.
    void setContent(const OutlineNodePtr &root);

    // --- Selection ------------------------------------------------------------------------
    // Asks the veto, selects the node's row (extending the selection) and fills the detail;
    // none deselects every row; a node without a shown row changes nothing.
    void selectNode(const OutlineNodePtr &node, bool extend = false);
    // Marks their ancestors expanded, reloads and selects each one's equivalent.
    void selectAndExpandNodes(const OutlineNodeList &nodes);
    // The first node of the subtree, depth-first, that can be selected is; false for none.
    bool selectFirstSelectableNode(const OutlineNodePtr &node);
    // The node's shown row; invalid when it has none.
    QModelIndex treeNodeForOutlineNode(const OutlineNodePtr &node) const { return rows().shownRowOf(node); }
    QModelIndex treeObjectAtIndexPath(const QList<int> &indexPath) const
    {
        return rows().rowAtIndexPath(indexPath);
    }
    OutlineNodePtr outlineNodeAtIndexPath(const QList<int> &indexPath) const
    {
        return nodeAt(treeObjectAtIndexPath(indexPath));
    }
    // The node of the row-th shown row.
    OutlineNodePtr outlineNodeAtRow(int row) const { return rows().nodeAtShownRow(row); }
    // The selected rows' nodes in row order.
    OutlineNodeList selectedNodes() const { return rows().selectedNodes(); }

    // --- Detail area ----------------------------------------------------------------------
    void switchNode(const OutlineNodePtr &oldNode, const OutlineNodePtr &newNode);
    // view, or the no-selection view for none, becomes the detail.
    void replaceContentsWithView(QWidget *view);
    // view stays in the detail area, whatever is selected, until switchToDataView().
    void switchToOverrideView(QWidget *view);
    void switchToDataView();
    // The selected node stores its edits (false stops here), fills its view again and the
    // host hears (S, S).
    bool refreshCurrentSelection();
    // The selected node stores its edits before a drop (false when it refuses) and becomes
    // the last selected node.
    bool prepareToSwitchNodes();
    void removeSubview() {}

    // --- Host controls --------------------------------------------------------------------
    void refreshExternalControls();
    void disableAllExternalControls();
    void updateToolbarAndMenuControls();
    void setupTabbing();

    // --- Actions and menus ----------------------------------------------------------------
    bool performActionOnSelectedItems(QObject *sender);
    // The data object's performAction answer; false without a node or an answer.
    bool performActionOnItem(const OutlineNodePtr &node, QObject *sender);
    // The selected node's data object's menu; none.
    QMenu *currentSelectionRightClickMenu();

    // --- Rename ---------------------------------------------------------------------------
    void startRenameOfSelectedNode();
    // Never from a Tab or back-tab key event; else the node's isEditable, and an edit begins.
    bool shouldEditTableColumn(const QModelIndex &index, const QEvent *event)
    {
        return m_titleEdit.shouldEdit(nodeAt(index), event);
    }
    // The editor's question at its end: false keeps it open.
    bool textShouldEndEditing(const QString &text)
    {
        return m_titleEdit.textShouldEndEditing(firstSelectedNode(), text);
    }
    void restoreAfterEdit(const OutlineNodePtr &node);

    // --- Rows -----------------------------------------------------------------------------
    // Whether the row at index may become selected; the current node's data object may keep
    // the selection.
    bool shouldSelectItem(const QModelIndex &index);
    void outlineViewSelectionDidChange();
    void outlineViewItemDidExpand(const QModelIndex &index);
    void outlineViewItemDidCollapse(const QModelIndex &index);
    // Cannot be selected and is no header.
    bool isGroupItem(const QModelIndex &index) const;
    // 32 for a header, 18 for other rows.
    int heightOfRowByItem(const QModelIndex &index) const;
    ZUNOImageAndTextCell *dataCellForTableColumn(int column) const;
    void willDisplayCell(ZUNOImageAndTextCell &cell, const QModelIndex &index) const;

    // --- File-system watch ----------------------------------------------------------------
    // Watches paths and everything below them from the calling thread (which runs an event
    // loop): any stream is stopped, the count goes back to 0 and a new stream is made. Each
    // reported folder is offered to the root node; a handled change reloads the outline.
    void startFileSystemMonitoring(const QStringList &paths) { m_folderWatch->start(paths); }
    // Drops the stream when there is one; the count goes up by one in any case.
    void stopFileSystemMonitoring() { m_folderWatch->stop(); }
    // The count goes down by one when above 0; at 0, with paths given, the stream is made
    // again (on the watch's own thread).
    void restartFileSystemMonitoring() { m_folderWatch->restart(); }
    // Makes the stream over paths unless one exists; on the watch's thread.
    void doStartFileSystemMonitoring(const QStringList &paths) { m_folderWatch->startIfStopped(paths); }
    // The stream's report: nothing while suspended; else every folder offered to the root
    // node in order, and one reload when any was handled.
    void fileSystemEventsArrived(const QStringList &folders);
    bool isWatching() const { return m_folderWatch->isWatching(); }

    // --- Drag and drop --------------------------------------------------------------------
    // The drop data's types, in the order a drop tries them: rows of this outline (no data:
    // the rows stay in dragNodesArray), web URLs with titles, file names (URLs all local
    // files), a URL.
    static const QString InternalNodesType;
    static const QString WebUrlsWithTitlesType;
    // Move, within the application and outside it.
    Qt::DropActions draggingSourceOperationMask(bool /*isLocal*/) const { return Qt::MoveAction; }
    // A drag of rows begins: their data; the rows are kept.
    std::unique_ptr<QMimeData> writeItems(const QModelIndexList &rows) { return m_dragDrop.writeItems(rows); }
    // The drag has ended: its rows are forgotten.
    void dragEnded() { m_dragDrop.dragEnded(); }
    // The operation a drop of data from source onto item (invalid: empty space) would be:
    // none (Qt::IgnoreAction), copy for file names, move otherwise.
    Qt::DropAction validateDrop(const QMimeData *data, const QObject * /*source*/, const QModelIndex &item,
                                int /*childIndex*/)
    {
        return m_dragDrop.validateDrop(data, item);
    }
    // With file names, whether node's data object takes at least one (all asked, last to
    // first); without, its answer for no path. false without a data object.
    bool isValidObject(const QMimeData *data, const OutlineNodePtr &node)
    {
        return m_dragDrop.isValidObject(data, node);
    }
    // Carries out a drop; false when one is in progress, when the data has no known type, or
    // when a file drop does not start. Rows count as this outline's only when source is its
    // view.
    bool acceptDrop(const QMimeData *data, const QObject *source, const QModelIndex &item, int childIndex)
    {
        return m_dragDrop.acceptDrop(data, source, item, childIndex);
    }
    void handleInternalDrops(const ZUNOOutlineDragAndDropContext &context)
    {
        m_dragDrop.handleInternalDrops(context);
    }
    // Hooks for a subclass; nothing here.
    virtual void handleWebURLDrops(const ZUNOOutlineDragAndDropContext &) {}
    virtual void handleURLBasedDrops(const ZUNOOutlineDragAndDropContext &) {}
    // false when the selected node keeps its edits: nothing starts.
    bool handleFileBasedDrops(const ZUNOOutlineDragAndDropContext &context)
    {
        return m_dragDrop.handleFileBasedDrops(context);
    }
    // Whether row's index path is a prefix of other's (other is row or lies below it).
    static bool nodeIntersectsWith(const QModelIndex &row, const QModelIndex &other)
    {
        return OutlineDragDrop::nodeIntersectsWith(row, other);
    }
    // Merges the context's node to add into the tree below its parent node (main thread).
    void adjustNodesUsingContext(ZUNOOutlineDragAndDropContext &context)
    {
        m_dragDrop.adjustNodesUsingContext(context);
    }
    // The end of a file drop (main thread): the host hears, the outline reloads and the new
    // nodes' shown rows are selected.
    void finishFileBasedDrop(const ZUNOOutlineDragAndDropContext &context);
    std::optional<ZUNOOutlineDragAndDropContext> dragAndDropContext() const { return m_dragDrop.context(); }

signals:
    // A file drop has ended: no drop is in progress any more (emitted on the main thread).
    void fileDropFinished();

private:
    // What the drag and drop asks of the controller.
    OutlineRows dropRows() const override { return rows(); }
    OutlineNodePtr dropRoot() const override { return m_rootNode; }
    void reloadOutline() override { setContent(m_rootNode); }
    bool fileDropBegins(const OutlineNodePtr &parent) override;
    OutlineFileDrop::NewNode newNodeForFileDrop() const override { return m_host.newNodeForFileDrop; }
    void finishFileDrop(const ZUNOOutlineDragAndDropContext &context) override;
    void fileDropEnded() override { emit fileDropFinished(); }
    void webUrlsDropped(const ZUNOOutlineDragAndDropContext &context) override { handleWebURLDrops(context); }
    void urlsDropped(const ZUNOOutlineDragAndDropContext &context) override { handleURLBasedDrops(context); }

    // What an edit of a title asks of the controller.
    OutlineTitleEdit::Steps titleEditSteps();
    // The rows of the view and the tree controller as they are now.
    OutlineRows rows() const;
    OutlineNodePtr nodeAt(const QModelIndex &index) const { return rows().nodeAt(index); }
    QModelIndex firstSelectedRow() const { return rows().firstSelectedRow(); }
    OutlineNodePtr firstSelectedNode() const { return rows().firstSelectedNode(); }
    QWidget *dataViewOf(const OutlineNodePtr &node) const;
    void showDataViewOf(const OutlineNodePtr &node);
    void connectViewAndModel();
    void disconnectViewAndModel();

    QPointer<ZUNOOutlineView> m_outlineView;
    QPointer<ZUNOTreeController> m_treeController;
    std::shared_ptr<core::ZUNOBaseViewController> m_viewController;
    QVariantList m_contents;
    HostCallbacks m_host;
    core::ZUNOViewReference m_overrideView;
    core::ZUNOViewReference m_noSelectionView;
    QPointer<QWidget> m_parentWindow;
    QPointer<QWidget> m_prevTabControl;
    QPointer<QWidget> m_nextTabControl;
    std::shared_ptr<ZUNOExternalControls> m_externalControls;
    OutlineNodePtr m_lastSelectedNode;
    bool m_deleteInProgess = false;
    OutlineNodePtr m_rootNode;
    bool m_isExpanding = false;
    bool m_refreshingExternalControls = false;
    // The selection the selection-changed handling saw last.
    QList<std::weak_ptr<ZUNOOutlineNode>> m_handledSelection;
    QList<QMetaObject::Connection> m_connections;

    // The watch, whose count a drop's thread changes, and the drag and drop (with the file
    // drop's thread and the drop in progress).
    std::unique_ptr<OutlineFolderWatch> m_folderWatch;
    OutlineDragDrop m_dragDrop{*this};
    OutlineTitleEdit m_titleEdit{titleEditSteps()};
};

} // namespace zuno::packaging
