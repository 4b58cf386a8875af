#include "core/ZUNOLocalTask.h"

#include "core/ZUNOErrors.h"
#include "platform/ChildProcess.h"
#include "platform/ToolMap.h"
#include "platform/Trace.h"

#include <QFileInfo>

namespace zuno::core {

using platform::ChildProcess;

ZUNOLocalTask::ZUNOLocalTask(const QString &commandPath, const QStringList &args)
    : ZUNOBaseTask(commandPath, args)
{
}

ZUNOLocalTask::ZUNOLocalTask(const QString &commandPath, const QString &argument)
    : ZUNOBaseTask(commandPath, argument)
{
}

ZUNOLocalTask::~ZUNOLocalTask() = default;

QString ZUNOLocalTask::description() const
{
    return describe(QStringLiteral("ZUNOLocalTask"));
}

void ZUNOLocalTask::buildTask()
{
    auto task = std::make_unique<ChildProcess>();
    task->setStdinErrorHandler(
        [](const QString &reason) { ZUNO_TRACE_ERROR(QStringLiteral("STDIN: %1").arg(reason)); });
    std::lock_guard lock(m_taskMutex);
    m_task = std::move(task);
}

bool ZUNOLocalTask::performTaskWithInput(const std::optional<QByteArray> &input, ZUNOError *error)
{
    const QString program = platform::toolPath(commandPath());
    if (commandPath().isEmpty() || !QFileInfo::exists(program)) {
        ZUNOErrors::buildError(error, 1101, ZUNOCoreTaskObjectKey,
                               QStringLiteral("Task executable path not found: '%1'").arg(commandPath()));
        return false;
    }
    buildTask();
    QString reason;
    // A file that cannot be executed was not started either: no output, and the error says why.
    if (!m_task->start(program, args(), m_currentDirectoryPath, &reason)) {
        ZUNOErrors::buildError(
            error, 1101, ZUNOCoreTaskObjectKey,
            QStringLiteral("Unable to perform operation: '%1'").arg(program + QStringLiteral(": ") + reason));
        return false;
    }
    openStreams();
    if (input) {
        writeDataToStdin(*input);
        m_task->closeStdinWhenWritten();
    }
    flushNotifications();
    if (!m_waitUntilDone)
        return true;
    // A command ended by a signal reports the signal's number and counts as failed.
    const int status = m_task->waitForExit();
    setLastReturnCode(status);
    if (status != 0 || m_task->endedBySignal())
        ZUNOErrors::buildError(
            error, 1101, ZUNOCoreTaskObjectKey,
            QStringLiteral("Command failed with error code (%1): '%2'").arg(status).arg(commandPath()));
    return true;
}

void ZUNOLocalTask::writeDataToStdin(const QByteArray &data)
{
    if (m_task)
        m_task->writeToStdin(data);
}

bool ZUNOLocalTask::cancel()
{
    std::lock_guard lock(m_taskMutex);
    if (m_task)
        m_task->terminate();
    return true;
}

void ZUNOLocalTask::cleanupTask()
{
    std::unique_ptr<ChildProcess> finished;
    std::lock_guard lock(m_taskMutex);
    finished = std::move(m_task);
}

void ZUNOLocalTask::closeStdout()
{
    if (m_task)
        m_task->closeOutput(ChildProcess::Channel::Stdout);
    ZUNOBaseTask::closeStdout();
}

void ZUNOLocalTask::closeStderr()
{
    if (m_task)
        m_task->closeOutput(ChildProcess::Channel::Stderr);
    ZUNOBaseTask::closeStderr();
}

void ZUNOLocalTask::waitForOutput(int timeoutMs)
{
    m_task->pump(timeoutMs, [this](ChildProcess::Channel channel, const QByteArray &data) {
        outputReceived(channel == ChildProcess::Channel::Stdout ? OutputStream::Stdout : OutputStream::Stderr,
                       data);
    });
}

} // namespace zuno::core
