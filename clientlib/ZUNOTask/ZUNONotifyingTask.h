#pragma once
// Notivo's variant of the process runner: the same runs, texts, error domain and argument
// quoting, but it reports to two callables instead of a delegate, and it has no suspend and
// no resume. Streaming is on when console output is on or a dataRead callable is set.

#include "clientlib/ZUNOTask/ZUNOTask.h"
#include "clientlib/ZUNOTask/ZUNOTaskDelegate.h"

#include <functional>

namespace zuno::agent {

class ZUNONotifyingTask : protected ZUNOTask, private ZUNOTaskDelegate {
public:
    // Called once per main run, when the child has started.
    using ProcessStarted = std::function<void(ZUNONotifyingTask &task)>;
    // Called with each non-empty chunk of output while streaming.
    using DataRead = std::function<void(const QString &chunk, ZUNONotifyingTask &task)>;

    ZUNONotifyingTask();

    using ZUNOTask::closeHandles;
    using ZUNOTask::execute;
    using ZUNOTask::executeAsUser;
    using ZUNOTask::executeInBackground;
    using ZUNOTask::executeReturningPlist;
    using ZUNOTask::executeWithStdinFromFile;
    using ZUNOTask::executeWithTimeout;
    using ZUNOTask::processId;
    using ZUNOTask::terminate;
    using ZUNOTask::terminationStatus;

    void setNotifyProcessStarted(ProcessStarted callable) { m_notifyProcessStarted = std::move(callable); }
    void setNotifyDataRead(DataRead callable) { m_notifyDataRead = std::move(callable); }

private:
    void taskStartedProcess(ZUNOTask &task) override;
    bool respondsToTaskReadString() const override;
    void taskReadString(ZUNOTask &task, const QString &chunk) override;

    ProcessStarted m_notifyProcessStarted;
    DataRead m_notifyDataRead;
};

} // namespace zuno::agent
