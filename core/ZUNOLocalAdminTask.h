#pragma once
// The privileged task: runs its command as root through "/bin/sh", with standard input and
// output on the two-way stream of the privileged execution and standard error through a
// named pipe. The run ends when standard output ends; the exit status is never known.

#include "core/ZUNOBaseTask.h"
#include "platform/LowLevelIO.h"
#include "platform/StreamPump.h"

#include <memory>

namespace zuno::core {

class ZUNOAuthorization;

inline const QString ZUNOPidMarker = QStringLiteral("Running with PID:(");

class ZUNOLocalAdminTask : public ZUNOBaseTask {
public:
    explicit ZUNOLocalAdminTask(const QString &commandPath, const QStringList &args = {});
    ZUNOLocalAdminTask(const QString &commandPath, const QString &argument);
    ~ZUNOLocalAdminTask() override;

    // Authenticates the shared authorization; a null user name stands for the current user.
    bool authenticateUsername(const QString &username, const QString &password, ZUNOError *error = nullptr);

    // The arguments of "/bin/sh": "-c", the script sending standard error to fifoPath, an
    // empty script name, the command path through the tool map, then the arguments. The
    // path is quoted for the shell; every other argument reaches the command as its own
    // word, never parsed.
    QStringList argsWithStderr(const QString &fifoPath) const;

    // Queues data for the command's standard input during a run, written as the command
    // takes it while its output is read; a failure is traced, the run goes on.
    void writeDataToStdin(const QByteArray &data) override;
    QString description() const override;

    // The process id from a "Running with PID:(n)" line, or -1; the ")" needs one character
    // after it.
    static qint64 getPIDFromData(const QByteArray &data);
    // Ends the process whose id the host set with setPid(), as root; nothing while it is -1.
    void killProcess();

    ZUNOAuthorization &auth() const;
    QString adminUsername() const { return m_adminUsername; }
    bool allowUserInteraction() const { return m_allowUserInteraction; }
    void setAllowUserInteraction(bool allow) { m_allowUserInteraction = allow; }

protected:
    bool performTaskWithInput(const std::optional<QByteArray> &input, ZUNOError *error) override;
    void closeStdout() override;
    void closeStderr() override;
    void waitForOutput(int timeoutMs) override;
    void waitForOutputServingEvents() override;

private:
    platform::UniqueDescriptor makeFifo();
    platform::StreamPump::OutputHandler outputHandler();
    QString fifoPath() const;
    void removeFifo();

    QString m_adminUsername;
    bool m_allowUserInteraction = true;
    // The two-way stream (standard input and output) and the named pipe (standard error)
    // while a run goes on.
    std::unique_ptr<platform::StreamPump> m_streams;
    QString m_fifoFolder;
};

} // namespace zuno::core
