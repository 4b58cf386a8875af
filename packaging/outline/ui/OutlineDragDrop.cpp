/*
 * Judges and carries out drops on the outline. writeItems keeps the dragged rows, validateDrop
 * answers whether a drop would be taken, and acceptDrop builds the drop's context, hands it to
 * m_fileDrop and sends it on as own rows, titled web URLs, files or other URLs. A drop ends within
 * acceptDrop, except a started file drop: its nodes come one by one to insertDroppedNode, and
 * endOfFileDrop closes it. The context in m_fileDrop belongs to the drop in progress and is read
 * as a copy, so a change to it has to be stored back.
 */
#include "packaging/outline/ui/OutlineDragDrop.h"

#include "packaging/outline/ZUNOFolderItem.h"
#include "packaging/outline/ZUNOOutlineData.h"

#include <QMimeData>
#include <QTreeView>
#include <QUrl>
#include <algorithm>

namespace zuno::packaging {

namespace {

// An independent copy of a drop's data: the drag's own goes with the drag.
std::shared_ptr<const QMimeData> copyOfDropMimeData(const QMimeData *data)
{
    auto copy = std::make_shared<QMimeData>();
    for (const QString &format : data->formats())
        copy->setData(format, data->data(format));
    return copy;
}

} // namespace

std::unique_ptr<QMimeData> OutlineDragDrop::writeItems(const QModelIndexList &rows)
{
    m_dragNodesArray.clear();
    for (const QModelIndex &row : rows)
        m_dragNodesArray << QPersistentModelIndex(row);
    auto data = std::make_unique<QMimeData>();
    // The payload is empty, as only the presence of the type is tested; the rows come from
    // m_dragNodesArray.
    data->setData(InternalNodesType, QByteArray());
    return data;
}

std::optional<QStringList> OutlineDragDrop::fileNamesOf(const QMimeData *data)
{
    if (!data || !data->hasUrls())
        return std::nullopt;
    QStringList names;
    for (const QUrl &url : data->urls()) {
        // One URL that is not a local file keeps the whole drop from counting as files: a file and
        // a web URL together are no file drop.
        if (!url.isLocalFile())
            return std::nullopt;
        names << url.toLocalFile();
    }
    return names;
}

Qt::DropAction OutlineDragDrop::validateDrop(const QMimeData *data, const QModelIndex &item) const
{
    if (!m_allowDragAndDrop)
        return Qt::IgnoreAction;
    if (item.isValid()) {
        const OutlineNodePtr node = m_outline.dropRows().nodeAt(item);
        if (!node || !node->isDropable() || !isValidObject(data, node))
            return Qt::IgnoreAction;
    } else if (!m_allowDropOnNoNode) {
        return Qt::IgnoreAction;
    }
    // Only a drop made up of files copies; own rows and web URLs get the move action.
    return fileNamesOf(data) ? Qt::CopyAction : Qt::MoveAction;
}

bool OutlineDragDrop::isValidObject(const QMimeData *data, const OutlineNodePtr &node) const
{
    const std::shared_ptr<ZUNOOutlineData> object = node ? node->dataObject() : nullptr;
    if (!object)
        return false;
    const std::optional<QStringList> names = fileNamesOf(data);
    if (!names)
        return object->isValidDropFile(QString());
    bool any = false;
    // The object is asked about each file, last to first, even after a yes, since the call stands
    // left of the ||. One accepted file is enough.
    for (qsizetype i = names->size() - 1; i >= 0; --i)
        any = object->isValidDropFile(names->at(i)) || any;
    return any;
}

bool OutlineDragDrop::acceptDrop(const QMimeData *data, const QObject *source, const QModelIndex &item,
                                 int childIndex)
{
    const OutlineRows rows = m_outline.dropRows();
    const OutlineNodePtr parent = item.isValid()
                                      ? rows.nodeAt(rows.rowAtIndexPath(OutlineRows::indexPathOf(item)))
                                      : m_outline.dropRoot();
    if (parent)
        parent->outlineNodeDidExpand();
    ZUNOOutlineDragAndDropContext context{copyOfDropMimeData(data), childIndex, QPersistentModelIndex(item),
                                          parent, nullptr};
    if (!m_fileDrop.begin(context))
        return false;
    // Rows dragged from another outline are not ours, whatever the drag left in dragNodesArray.
    const QObject *view = rows.view();
    // A drag from another program has no source; without the null test it would pass for ours if
    // the view were null as well.
    const bool ownRows = data->hasFormat(InternalNodesType) && source && source == view;
    bool accepted = true;
    if (ownRows)
        handleInternalDrops(context);
    else if (data->hasFormat(WebUrlsWithTitlesType))
        m_outline.webUrlsDropped(context);
    else if (fileNamesOf(data)) {
        // A started file drop keeps the context until its thread ends it.
        if (handleFileBasedDrops(context))
            return true;
        accepted = false;
    } else if (data->hasUrls())
        m_outline.urlsDropped(context);
    else
        accepted = false;
    // Drops handled in full above, and a refused file drop, end here; a context left behind would
    // make them look still in progress.
    m_fileDrop.setContext(std::nullopt);
    return accepted;
}

bool OutlineDragDrop::nodeIntersectsWith(const QModelIndex &row, const QModelIndex &other)
{
    if (!row.isValid() || !other.isValid())
        return false;
    const QList<int> rowPath = OutlineRows::indexPathOf(row);
    const QList<int> otherPath = OutlineRows::indexPathOf(other);
    // True when other is row itself or lies below it: row 0,2 meets 0,2 and 0,2,1 but not 0 or
    // 0,3. The size test comes first because std::equal would read past the end of a shorter path.
    return otherPath.size() >= rowPath.size() &&
           std::equal(rowPath.cbegin(), rowPath.cend(), otherPath.cbegin());
}

void OutlineDragDrop::handleInternalDrops(const ZUNOOutlineDragAndDropContext &context)
{
    OutlineNodeList moved;
    for (qsizetype i = m_dragNodesArray.size() - 1; i >= 0; --i) {
        const QModelIndex row = m_dragNodesArray.at(i);
        // A row cannot move into itself or its own subtree, so it is skipped and the others still
        // move.
        if (nodeIntersectsWith(row, context.parentTreeNode))
            continue;
        const OutlineNodePtr node = m_outline.dropRows().nodeAt(row);
        const std::shared_ptr<ZUNOOutlineData> data = node ? node->dataObject() : nullptr;
        if (data && data->moveTo(context.parentNode).value_or(false))
            moved << node;
    }
    m_outline.reloadOutline();
    // Rows moved through the reload are found by node.
    m_outline.dropRows().selectShownRowsOf(moved);
}

bool OutlineDragDrop::handleFileBasedDrops(const ZUNOOutlineDragAndDropContext &context)
{
    if (!m_outline.fileDropBegins(context.parentNode))
        return false;
    m_nodesToSelect.clear();
    // The last drop's task has ended its work: its end, which cleared the context, came first.
    m_fileDrop.start(fileNamesOf(context.pasteBoard.get()).value_or(QStringList()), context.parentNode,
                     m_outline.newNodeForFileDrop(),
                     {[this](const OutlineNodePtr &node, const OutlineNodePtr &dropParent) {
                          insertDroppedNode(node, dropParent);
                      },
                      [this](const OutlineNodePtr &dropParent, bool lastFileInserted) {
                          endOfFileDrop(dropParent, lastFileInserted);
                      }});
    return true;
}

void OutlineDragDrop::endOfFileDrop(const OutlineNodePtr &dropParent, bool lastFileInserted)
{
    // With the last file inserted, the context names the place where it went. Otherwise it may
    // still point to where a descent ended, so it is put back to the drop parent.
    if (!lastFileInserted)
        restartContextAt(dropParent);
    m_outline.finishFileDrop(m_fileDrop.context().value_or(ZUNOOutlineDragAndDropContext{}));
    m_fileDrop.setContext(std::nullopt);
    m_outline.fileDropEnded();
}

void OutlineDragDrop::restartContextAt(const OutlineNodePtr &dropParent)
{
    std::optional<ZUNOOutlineDragAndDropContext> context = m_fileDrop.context();
    if (!context)
        return;
    context->parentNode = dropParent;
    context->nodeToAdd = nullptr;
    m_fileDrop.setContext(context);
}

void OutlineDragDrop::insertDroppedNode(const OutlineNodePtr &node, const OutlineNodePtr &dropParent)
{
    std::optional<ZUNOOutlineDragAndDropContext> context = m_fileDrop.context();
    if (!context)
        return;
    // Every file starts at the drop parent.
    context->parentNode = dropParent;
    // Set before the insertion, so that the node can report its new row to the model.
    node->setTreeController(m_outline.dropRows().model());
    context->nodeToAdd = node;
    adjustNodesUsingContext(*context);
    if (context->nodeToAdd) {
        const OutlineNodePtr parent = context->parentNode ? context->parentNode : m_outline.dropRoot();
        parent->insertChildSorted(context->nodeToAdd);
        parent->refresh();
        m_nodesToSelect << context->nodeToAdd;
    }
    m_fileDrop.setContext(context);
}

void OutlineDragDrop::adjustNodesUsingContext(ZUNOOutlineDragAndDropContext &context) const
{
    // Dropping usr, with bin and in it tool, on a root that already has usr and bin makes bin the
    // parent and leaves tool to add. Only first children are followed, which fits a node that
    // holds a single chain.
    while (context.nodeToAdd) {
        const OutlineNodePtr parent = context.parentNode ? context.parentNode : m_outline.dropRoot();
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
        // parent is still the folder that holds the entry, as it was read before
        // context.parentNode moved on to the entry itself. Its children are removed first;
        // collapsing and expanding it then makes it list them anew.
        if (std::dynamic_pointer_cast<ZUNOFolderItem>(parent)) {
            parent->removeChildren();
            parent->outlineNodeDidCollapse();
            parent->outlineNodeDidExpand();
        }
    }
}

} // namespace zuno::packaging
