#include "packaging/outline/ui/OutlineFileDrop.h"

#include "platform/RunLoop.h"
#include "platform/Trace.h"

#include <exception>

namespace zuno::packaging {

std::optional<ZUNOOutlineDragAndDropContext> OutlineFileDrop::context() const
{
    std::lock_guard lock(m_mutex);
    return m_context;
}

void OutlineFileDrop::setContext(const std::optional<ZUNOOutlineDragAndDropContext> &context)
{
    std::lock_guard lock(m_mutex);
    m_context = context;
}

bool OutlineFileDrop::begin(const ZUNOOutlineDragAndDropContext &context)
{
    std::lock_guard lock(m_mutex);
    if (m_context)
        return false;
    m_context = context;
    return true;
}

void OutlineFileDrop::start(QStringList names, OutlineNodePtr parent, NewNode newNode, Steps steps)
{
    Work work{std::move(names), std::move(parent), std::move(newNode), std::move(steps)};
    m_task = std::make_unique<platform::TrackedTask>(
        [work = std::move(work)](const platform::TrackedTask::Mark &mark) mutable {
            run(mark, std::move(work));
        });
}

void OutlineFileDrop::run(const platform::TrackedTask::Mark &mark, Work drop)
{
    // Whether the drop in progress is as the last file asked for left it.
    bool lastFileInserted = false;
    try {
        // Checked before each file: a cancelled drop asks the host for nothing more.
        for (qsizetype i = drop.names.size() - 1; i >= 0 && !mark.isCancelled(); --i) {
            lastFileInserted = false;
            const OutlineNodePtr node = drop.newNode ? drop.newNode(drop.names.at(i), drop.parent) : nullptr;
            if (!node)
                continue;
            // The tree and the model change on the main thread only; a failure there comes
            // back here.
            std::exception_ptr failure;
            mark.runOnMainThreadAndWait([&] {
                try {
                    drop.steps.insert(node, drop.parent);
                } catch (...) {
                    failure = std::current_exception();
                }
            });
            if (failure)
                std::rethrow_exception(failure);
            lastFileInserted = true;
        }
    } catch (const std::exception &exception) {
        ZUNO_TRACE_ERROR(QStringLiteral("Exception caught during file based drop: %1")
                             .arg(QString::fromUtf8(exception.what())));
    }
    mark.runOnMainThreadAndWait([&] { drop.steps.finish(drop.parent, lastFileInserted); });
    // The host's parts may be the last references to host objects: they go on the main thread.
    platform::RunLoop::runOnMainThread([released = std::move(drop)] {});
}

void OutlineFileDrop::endWithin(qint64 waitMs)
{
    if (!m_task)
        return;
    // Cancelled on the main thread: from here on the drop reaches nothing of ours.
    m_task->cancel();
    if (!m_task->waitFor(waitMs)) {
        ZUNO_TRACE_ERROR(
            QStringLiteral("File drop still running after %1 s; left to end on its own").arg(waitMs / 1000));
        m_task->letGo();
    }
    m_task.reset();
}

} // namespace zuno::packaging
