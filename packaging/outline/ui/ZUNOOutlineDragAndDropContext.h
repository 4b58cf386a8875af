#pragma once
// The drop in progress on an outline: what was dropped, where, and during a file drop the
// node about to be inserted. A copy holds the same objects (the drop's data, the nodes).

#include "packaging/outline/ZUNOOutlineNode.h"

#include <QMimeData>
#include <QPersistentModelIndex>
#include <memory>

namespace zuno::packaging {

struct ZUNOOutlineDragAndDropContext {
    // The drop's data, copied when the drop was accepted (the drag's own goes with the drag).
    std::shared_ptr<const QMimeData> pasteBoard;
    // The proposed child index (-1: onto the parent itself); recorded only.
    qint32 childIndex = -1;
    // The row dropped onto; invalid for a drop on empty space.
    QPersistentModelIndex parentTreeNode;
    // The node dropped onto; the root node for a drop on empty space.
    OutlineNodePtr parentNode;
    // During a file drop, the node about to be inserted.
    OutlineNodePtr nodeToAdd;
};

} // namespace zuno::packaging
