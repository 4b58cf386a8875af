#include "core/ZUNOLocalTask.h"

#include "core/ZUNOErrors.h"
#include "platform/ChildProcess.h"
#include "platform/Clock.h"
#include "platform/ToolMap.h"
#include "platform/Trace.h"

#include <QFileInfo>
#include <utility>

namespace zuno::core {

using platform::ChildProcess;

namespace {
// How long a cancelled run waits, once its command has ended, for processes that left the
// command's group and still hold its output.
constexpr qint64 kCancelGraceMs = 500;
// The wait's turns while a cancelled run watches for that end.
constexpr int kCancelSliceMs = 50;
} // namespace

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
    auto task = std::make_shared<ChildProcess>();
    task->setStdinErrorHandler(
        [](const QString &reason) { ZUNO_TRACE_ERROR(QStringLiteral("STDIN: %1").arg(reason)); });
    // The child of an earlier run goes after the lock (its end hands a running child over).
    std::shared_ptr<ChildProcess> earlier;
    std::lock_guard lock(m_taskMutex);
    earlier = std::exchange(m_task, std::move(task));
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
    ChildProcess::Options options;
    options.workingDirectory = m_currentDirectoryPath;
    options.processGroup = true;
    // A file that cannot be executed was not started either: no output, and the error says why.
    if (!m_task->start(program, args(), options, &reason)) {
        ZUNOErrors::buildError(
            error, 1101, ZUNOCoreTaskObjectKey,
            QStringLiteral("Unable to perform operation: '%1'").arg(program + QStringLiteral(": ") + reason));
        return false;
    }
    // A cancel that came while the command was being started.
    if (m_cancelRequested.load())
        m_task->terminate();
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
    m_cancelRequested = true;
    std::shared_ptr<ChildProcess> task;
    {
        std::lock_guard lock(m_taskMutex);
        task = m_task;
    }
    // Signalled after the lock; a child that ends meanwhile is not reached.
    if (task)
        task->terminate();
    return true;
}

void ZUNOLocalTask::cleanupTask()
{
    std::shared_ptr<ChildProcess> finished;
    std::lock_guard lock(m_taskMutex);
    finished = std::move(m_task);
    m_cancelRequested = false;
    m_cancelDeadlineMs = -1;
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

ChildProcess::OutputHandler ZUNOLocalTask::outputHandler()
{
    return [this](ChildProcess::Channel channel, const QByteArray &data) {
        outputReceived(channel == ChildProcess::Channel::Stdout ? OutputStream::Stdout : OutputStream::Stderr,
                       data);
    };
}

void ZUNOLocalTask::waitForOutput(int timeoutMs)
{
    m_task->pump(timeoutMs, outputHandler());
}

void ZUNOLocalTask::waitForOutputServingEvents()
{
    const bool cancelled = m_task->terminateRequested();
    m_task->pumpServingEvents(cancelled ? kCancelSliceMs : -1, outputHandler());
    if (!cancelled || !m_task->hasExited() || !(isStdoutOpen() || isStderrOpen()))
        return;
    const qint64 now = platform::Clock::instance().monotonicMs();
    if (m_cancelDeadlineMs < 0)
        m_cancelDeadlineMs = now + kCancelGraceMs;
    if (now < m_cancelDeadlineMs)
        return;
    closeStdout();
    closeStderr();
}

} // namespace zuno::core
