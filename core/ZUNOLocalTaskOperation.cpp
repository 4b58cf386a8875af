#include "core/ZUNOLocalTaskOperation.h"

#include "core/ZUNOBaseTask.h"
#include "platform/Clock.h"
#include "platform/Trace.h"

namespace zuno::core {

namespace {
constexpr qint64 kCancelCheckMs = 500;
}

ZUNOLocalTaskOperation::ZUNOLocalTaskOperation(std::shared_ptr<ZUNOTaskRunner> taskRunner,
                                               ZUNOTaskRunner::TaskList localTasks)
    : m_taskRunner(std::move(taskRunner)), m_localTasks(std::move(localTasks))
{
}

ZUNOLocalTaskOperation::ZUNOLocalTaskOperation(std::shared_ptr<ZUNOTaskRunner> taskRunner,
                                               std::shared_ptr<ZUNOBaseTask> task)
    : ZUNOLocalTaskOperation(std::move(taskRunner), ZUNOTaskRunner::TaskList{std::move(task)})
{
}

void ZUNOLocalTaskOperation::performOperation()
{
    // The run serves this thread's event loop while it waits, so the checks fire during it.
    m_timer = std::make_unique<QObject>();
    m_checking = true;
    scheduleCheck();
    ZUNOError error;
    if (m_taskRunner->runTasks(m_localTasks, &error).isNull())
        ZUNO_TRACE_ERROR(
            QStringLiteral("Unable to complete command operation: %1").arg(error.localizedDescription()));
    m_checking = false;
    m_timer.reset();
    completeOperation();
}

void ZUNOLocalTaskOperation::scheduleCheck()
{
    platform::Clock::instance().singleShot(kCancelCheckMs, m_timer.get(), [this] {
        checkCancel();
        if (m_checking)
            scheduleCheck();
    });
}

void ZUNOLocalTaskOperation::checkCancel()
{
    if (!isCancelled())
        return;
    if (!m_cancelTraced)
        ZUNO_TRACE_ERROR(QStringLiteral("Canceling current task!"));
    m_cancelTraced = true;
    // Asked again at every check: a command that was being started at the first one is
    // ended by a later one at the latest.
    m_taskRunner->setCanceled(true);
    for (const auto &task : m_localTasks)
        task->cancel();
}

} // namespace zuno::core
