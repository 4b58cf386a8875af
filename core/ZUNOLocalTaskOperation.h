#pragma once
// Runs a task runner's pipeline as queued work, turning the queue's cancellation into the
// end of the running command and of the pipeline; cancellation is checked every 0.5 s on
// the running thread.

#include "core/ZUNOOperation.h"
#include "core/ZUNOTaskRunner.h"

#include <QObject>
#include <memory>

namespace zuno::core {

class ZUNOLocalTaskOperation : public ZUNOOperation {
public:
    ZUNOLocalTaskOperation(std::shared_ptr<ZUNOTaskRunner> taskRunner, ZUNOTaskRunner::TaskList localTasks);
    ZUNOLocalTaskOperation(std::shared_ptr<ZUNOTaskRunner> taskRunner, std::shared_ptr<ZUNOBaseTask> task);

    void performOperation() override;
    // When cancelled: stops the pipeline after the running command and ends that command;
    // the checks go on until the pipeline has ended.
    void checkCancel();

    std::shared_ptr<ZUNOTaskRunner> taskRunner() const { return m_taskRunner; }
    ZUNOTaskRunner::TaskList localTasks() const { return m_localTasks; }

private:
    void scheduleCheck();

    std::shared_ptr<ZUNOTaskRunner> m_taskRunner;
    ZUNOTaskRunner::TaskList m_localTasks;
    // The context of the pending check on the running thread; gone when no check is due.
    std::unique_ptr<QObject> m_timer;
    bool m_checking = false;
    bool m_cancelTraced = false;
};

} // namespace zuno::core
