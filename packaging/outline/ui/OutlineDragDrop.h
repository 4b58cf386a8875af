#pragma once
// The outline controller's drag and drop: the rows a drag carries, whether a drop would be
// taken and how, and the drop itself. Rows of this outline move through their data objects;
// dropped files become nodes on a file drop's thread (OutlineFileDrop), each merged into the
// tree here on the main thread (an equivalent node already there is descended into, not
// added twice). What the drop needs of the controller it asks through Outline.
//
// Threads: main thread only, apart from what OutlineFileDrop runs on its own thread; the drop
// in progress may be read from any thread.

#include "packaging/outline/ZUNOOutlineNode.h"
#include "packaging/outline/ui/OutlineFileDrop.h"
#include "packaging/outline/ui/OutlineRows.h"
#include "packaging/outline/ui/ZUNOOutlineDragAndDropContext.h"

#include <QLatin1String>
#include <QPersistentModelIndex>
#include <memory>
#include <optional>

class QMimeData;
class QObject;

namespace zuno::packaging {

class OutlineDragDrop {
public:
    // What a drop asks of the outline controller (main thread).
    class Outline {
    public:
        virtual ~Outline() = default;
        // The rows the drop goes to; their view is the one whose drags carry this outline's rows.
        virtual OutlineRows dropRows() const = 0;
        virtual OutlineNodePtr dropRoot() const = 0;
        virtual void reloadOutline() = 0;
        // A file drop onto parent is about to start: false when it may not (nothing starts);
        // else the file-system watch is suspended.
        virtual bool fileDropBegins(const OutlineNodePtr &parent) = 0;
        // The host's factory for dropped files; the drop keeps a copy of it.
        virtual OutlineFileDrop::NewNode newNodeForFileDrop() const = 0;
        // The file drop's end while it is still in progress (the watch fileDropBegins
        // suspended resumes here), and once it no longer is.
        virtual void finishFileDrop(const ZUNOOutlineDragAndDropContext &context) = 0;
        virtual void fileDropEnded() = 0;
        // Drops of web URLs with titles and of other URLs.
        virtual void webUrlsDropped(const ZUNOOutlineDragAndDropContext &context) = 0;
        virtual void urlsDropped(const ZUNOOutlineDragAndDropContext &context) = 0;
    };

    // The types of this outline's rows (without data: the rows stay in dragNodesArray) and of
    // web URLs with titles.
    static constexpr QLatin1String InternalNodesType{"application/x-zuno-outline-nodes"};
    static constexpr QLatin1String WebUrlsWithTitlesType{"text/x-moz-url"};

    // The outline is not owned; it outlives the part.
    explicit OutlineDragDrop(Outline &outline) : m_outline(outline) {}
    // Cancels a running file drop and waits for it at most waitMs.
    void endWithin(qint64 waitMs) { m_fileDrop.endWithin(waitMs); }

    bool allowDragAndDrop() const { return m_allowDragAndDrop; }
    void setAllowDragAndDrop(bool allow) { m_allowDragAndDrop = allow; }
    bool allowDropOnNoNode() const { return m_allowDropOnNoNode; }
    void setAllowDropOnNoNode(bool allow) { m_allowDropOnNoNode = allow; }
    QList<QPersistentModelIndex> dragNodesArray() const { return m_dragNodesArray; }
    void setDragNodesArray(const QList<QPersistentModelIndex> &rows) { m_dragNodesArray = rows; }
    OutlineNodeList nodesToSelect() const { return m_nodesToSelect; }
    std::optional<ZUNOOutlineDragAndDropContext> context() const { return m_fileDrop.context(); }

    // A drag of rows begins: their data (the type alone); the rows are kept until it ends.
    std::unique_ptr<QMimeData> writeItems(const QModelIndexList &rows);
    void dragEnded() { m_dragNodesArray.clear(); }
    // What the controller's methods of the same names do (ZUNOOutlineViewDelegate.h).
    Qt::DropAction validateDrop(const QMimeData *data, const QModelIndex &item) const;
    bool isValidObject(const QMimeData *data, const OutlineNodePtr &node) const;
    bool acceptDrop(const QMimeData *data, const QObject *source, const QModelIndex &item, int childIndex);
    void handleInternalDrops(const ZUNOOutlineDragAndDropContext &context);
    bool handleFileBasedDrops(const ZUNOOutlineDragAndDropContext &context);
    // Descends from the context's parent node through the equivalents of the node to add
    // and its first children; an entry found whole has its folder listed again.
    void adjustNodesUsingContext(ZUNOOutlineDragAndDropContext &context) const;
    static bool nodeIntersectsWith(const QModelIndex &row, const QModelIndex &other);

private:
    static std::optional<QStringList> fileNamesOf(const QMimeData *data);
    // The file drop's steps on the main thread.
    void insertDroppedNode(const OutlineNodePtr &node, const OutlineNodePtr &dropParent);
    void endOfFileDrop(const OutlineNodePtr &dropParent, bool lastFileInserted);
    // The drop in progress starts again at the drop parent, as for each file.
    void restartContextAt(const OutlineNodePtr &dropParent);

    Outline &m_outline;
    bool m_allowDragAndDrop = true;
    bool m_allowDropOnNoNode = true;
    QList<QPersistentModelIndex> m_dragNodesArray;
    OutlineNodeList m_nodesToSelect;
    OutlineFileDrop m_fileDrop;
};

} // namespace zuno::packaging
