#pragma once
// A task run as a child process of ours with three pipes, on the calling thread.

#include "core/ZUNOBaseTask.h"

#include <memory>
#include <mutex>

namespace zuno::platform {
class ChildProcess;
}

namespace zuno::core {

class ZUNOLocalTask : public ZUNOBaseTask {
public:
    explicit ZUNOLocalTask(const QString &commandPath, const QStringList &args = {});
    ZUNOLocalTask(const QString &commandPath, const QString &argument);
    ~ZUNOLocalTask() override;

    // Queues data for the running command's stdin; a failed write is traced, the run goes on.
    void writeDataToStdin(const QByteArray &data) override;
    // Sends the terminate signal to the running command; true either way. Safe from any thread.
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
    void buildTask();

private:
    QString m_currentDirectoryPath;
    bool m_waitUntilDone = true;
    // Guards m_task against cancel() from another thread.
    mutable std::mutex m_taskMutex;
    std::unique_ptr<platform::ChildProcess> m_task;
};

} // namespace zuno::core
