#pragma once
// What a ZUNOView does with a drag over it and a drop on it. Every operation is optional;
// the defaults are those of a view without this delegate: no operation offered, prepared,
// not performed, nothing concluded.

#include <QDropEvent>

namespace zuno::core {

class ZUNODragAndDrop {
public:
    virtual ~ZUNODragAndDrop() = default;
    // The operations the view offers for this drag; none refuses it.
    virtual Qt::DropActions draggingEntered(QDropEvent * /*info*/) { return Qt::IgnoreAction; }
    // false ends the drop before it is performed.
    virtual bool prepareForDragOperation(QDropEvent * /*info*/) { return true; }
    // true when the drop was taken; only then is it concluded.
    virtual bool performDragOperation(QDropEvent * /*info*/) { return false; }
    virtual void concludeDragOperation(QDropEvent * /*info*/) {}
};

} // namespace zuno::core
