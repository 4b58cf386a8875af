#pragma once
// A file drop on the outline, on a thread of its own: the host's factory asked for each
// dropped file, last to first, from the drop parent, and each node handed to the main thread,
// which puts it into the tree; then the drop's end there. The drop in progress (its context)
// is kept here, shared between the main thread and the drop's.
//
// Threads: made, started and ended on the main thread. The drop is a tracked task
// (platform/TrackedTask.h): its end cancels it (no further file is asked for, no further step
// runs on the main thread) and waits for it within a bound; past the bound the thread ends on
// its own, holding only its own copies of the factory and of the drop parent (released on the
// main thread).

#include "packaging/outline/ZUNOOutlineNode.h"
#include "packaging/outline/ui/ZUNOOutlineDragAndDropContext.h"
#include "platform/TrackedTask.h"

#include <QStringList>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace zuno::packaging {

class OutlineFileDrop {
public:
    using NewNode = std::function<OutlineNodePtr(const QString &path, const OutlineNodePtr &parent)>;
    // What the drop does on the main thread: one file's node into the tree, and the drop's end
    // (whether the last file asked for was put in).
    struct Steps {
        std::function<void(const OutlineNodePtr &node, const OutlineNodePtr &dropParent)> insert;
        std::function<void(const OutlineNodePtr &dropParent, bool lastFileInserted)> finish;
    };

    // The drop in progress; begin refuses (false) while one is.
    std::optional<ZUNOOutlineDragAndDropContext> context() const;
    void setContext(const std::optional<ZUNOOutlineDragAndDropContext> &context);
    bool begin(const ZUNOOutlineDragAndDropContext &context);

    // Starts the drop's thread over names; the last drop's task has ended its work.
    void start(QStringList names, OutlineNodePtr parent, NewNode newNode, Steps steps);
    // Cancels a running drop and waits for it at most waitMs, then lets it go.
    void endWithin(qint64 waitMs);

private:
    struct Work {
        QStringList names;
        OutlineNodePtr parent;
        NewNode newNode;
        Steps steps;
    };
    static void run(const platform::TrackedTask::Mark &mark, Work work);

    mutable std::mutex m_mutex;
    std::optional<ZUNOOutlineDragAndDropContext> m_context;
    std::unique_ptr<platform::TrackedTask> m_task;
};

} // namespace zuno::packaging
