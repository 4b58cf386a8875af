#pragma once
// A task run as a child process of ours with three pipes, on the calling thread.

#include "core/ZUNOBaseTask.h"
#include "platform/ChildProcess.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace zuno::core {

class ZUNOLocalTask : public ZUNOBaseTask {
public:
    explicit ZUNOLocalTask(const QString &commandPath, const QStringList &args = {});
    ZUNOLocalTask(const QString &commandPath, const QString &argument);
    ~ZUNOLocalTask() override;

    // Queues data for the running command's stdin; a failed write is traced, the run goes on.
    void writeDataToStdin(const QByteArray &data) override;
    // Sends the terminate signal to the running command and to every process it started in
    // its process group; true either way. A cancel asked before the command started ends it
    // as soon as it starts. Once the command itself has ended, the run waits a short grace
    // time for processes that escaped the group to release its output, then returns.
    // Safe from any thread.
    bool cancel() override;
    QString description() const override;

    // The command's working folder; a null string keeps the caller's.
    QString currentDirectoryPath() const { return m_currentDirectoryPath; }
    void setCurrentDirectoryPath(const QString &path) { m_currentDirectoryPath = path; }
    // When set (the default) the run waits for the command to end and checks its status.
    bool waitUntilDone() const { return m_waitUntilDone; }
    void setWaitUntilDone(bool value) { m_waitUntilDone = value; }

protected:
    bool performTaskWithInput(const std::optional<QByteArray> &input, ZUNOError *error) override;
    void cleanupTask() override;
    void closeStdout() override;
    void closeStderr() override;
    void waitForOutput(int timeoutMs) override;
    void waitForOutputServingEvents() override;
    void buildTask();

private:
    platform::ChildProcess::OutputHandler outputHandler();

    QString m_currentDirectoryPath;
    bool m_waitUntilDone = true;
    // Guards m_task against cancel() from another thread, which signals a child it shares.
    mutable std::mutex m_taskMutex;
    std::shared_ptr<platform::ChildProcess> m_task;
    // Asked by cancel(); cleared when a run ends.
    std::atomic<bool> m_cancelRequested{false};
    // When the run stops waiting for the output of a cancelled command that has ended; -1 unset.
    qint64 m_cancelDeadlineMs = -1;
};

} // namespace zuno::core
