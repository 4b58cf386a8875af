#include "core/ZUNOOperation.h"

#include "platform/ZUNOException.h"

namespace zuno::core {

void ZUNOOperation::updateExecuting(bool executing)
{
    m_executing.store(executing);
    didChangeValueForKey(QStringLiteral("isExecuting"));
}

void ZUNOOperation::updateFinished(bool finished)
{
    m_finished.store(finished);
    didChangeValueForKey(QStringLiteral("isFinished"));
}

void ZUNOOperation::start()
{
    if (isFinished() || isCancelled()) {
        completeOperation();
        return;
    }
    updateExecuting(true);
    performOperation();
}

void ZUNOOperation::main()
{
    if (isFinished() || isCancelled())
        return;
    try {
        updateExecuting(true);
        performOperation();
        completeOperation();
    } catch (const ZUNOException &) {
        // Swallowed without a trace, as the hosts expect of queued work.
    }
}

void ZUNOOperation::completeOperation()
{
    updateExecuting(false);
    updateFinished(true);
}

} // namespace zuno::core
