#include "core/ZUNOTaskRunner.h"

#include "core/ZUNOErrors.h"
#include "core/ZUNOLocalTask.h"
#include "core/ZUNOLocalTaskOperation.h"
#include "core/ZUNOTaskCompleted.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"

namespace zuno::core {

namespace {
const QString kPipe = QStringLiteral("|");
}

ZUNOTaskRunner::ZUNOTaskRunner(const QString &name) : m_name(name)
{
    updateNotificationNames();
}

void ZUNOTaskRunner::setName(const QString &name)
{
    m_name = name;
    updateNotificationNames();
}

void ZUNOTaskRunner::updateNotificationNames()
{
    m_uniqueToken = QString::number(platform::Clock::instance().now().toSecsSinceEpoch());
    const QString base = m_name.isEmpty() ? m_uniqueToken : m_name + QLatin1Char('-') + m_uniqueToken;
    m_inNotification = base + QStringLiteral("-stdin");
    m_outNotification = base + QStringLiteral("-stdout");
    m_errNotification = base + QStringLiteral("-stderr");
    m_startNotification = base + QStringLiteral("-start");
    m_finishNotification = base + QStringLiteral("-finish");
    m_taskExceptionNotification = base + QStringLiteral("-taskException");
}

std::shared_ptr<ZUNOLocalTask> ZUNOTaskRunner::buildTaskFromArray(QStringList &words)
{
    // A command without words gets an empty path, which the run reports as not found.
    const QString path = words.isEmpty() ? QString() : words.takeFirst();
    auto task = std::make_shared<ZUNOLocalTask>(path, words);
    words.clear();
    return task;
}

ZUNOTaskRunner::TaskList ZUNOTaskRunner::buildTasksFromArray(const QStringList &words)
{
    TaskList tasks;
    QStringList current;
    for (const QString &word : words) {
        if (word == kPipe)
            tasks.push_back(buildTaskFromArray(current));
        else
            current.append(word);
    }
    auto last = buildTaskFromArray(current);
    last->setDelegate(this);
    tasks.push_back(std::move(last));
    return tasks;
}

QString ZUNOTaskRunner::runTasks(const TaskList &tasks, ZUNOError *error)
{
    notifyStart();
    m_stdout.clear();
    m_stderr.clear();
    m_cutCommand.clear();
    std::optional<QByteArray> input;
    QString output;
    for (const auto &task : tasks) {
        output = task->runWithInputData(input, error);
        // Said also when the task kept nothing of its own (noOutputAccumulation).
        if (m_stdout.isCut() || m_stderr.isCut())
            ZUNOErrors::buildError(error, 1101, ZUNOCoreTaskObjectKey,
                                   (m_stdout.isCut() ? m_stdout : m_stderr).cutMessage(m_cutCommand));
        // Without output the command was not started: the next one would wait for ever on
        // an open stdin, so the pipeline ends here with this command's error.
        if (output.isNull() || m_canceled.load())
            break;
        input = output.toUtf8();
    }
    if (m_delegate)
        m_delegate->taskCompletedWithStdout(m_stdout.text(), m_stderr.text());
    notifyFinish();
    return output;
}

std::shared_ptr<ZUNOLocalTaskOperation> ZUNOTaskRunner::taskOperationForTasks(const TaskList &tasks,
                                                                              ZUNOError *)
{
    return std::make_shared<ZUNOLocalTaskOperation>(shared_from_this(), tasks);
}

void ZUNOTaskRunner::taskReceivedStdout(ZUNOBaseTask &task, const QString &chunk)
{
    keep(m_stdout, task, chunk);
    notifyStdout(chunk);
}

void ZUNOTaskRunner::taskReceivedStderr(ZUNOBaseTask &task, const QString &chunk)
{
    keep(m_stderr, task, chunk);
    notifyStderr(chunk);
}

void ZUNOTaskRunner::keep(platform::KeptOutput &kept, const ZUNOBaseTask &task, const QString &chunk)
{
    if (kept.isCut())
        return;
    kept.setLimit(task.outputLimit());
    kept.append(chunk);
    if (kept.isCut())
        m_cutCommand = task.commandPath();
}

void ZUNOTaskRunner::taskReceivedLine(ZUNOBaseTask &, const QString &line)
{
    if (m_notifyReceivedLine)
        m_notifyReceivedLine(line);
}

void ZUNOTaskRunner::taskReceivedTaskException(ZUNOBaseTask &, const ZUNOException &exception)
{
    notifyTaskException(exception);
}

void ZUNOTaskRunner::notifyStart()
{
    if (m_notifyStart)
        m_notifyStart();
    else
        post(m_startNotification);
}

void ZUNOTaskRunner::notifyFinish()
{
    if (m_notifyFinish)
        m_notifyFinish();
    else
        post(m_finishNotification);
}

void ZUNOTaskRunner::notifyStdout(const QString &chunk)
{
    if (m_notifyStdout)
        m_notifyStdout(chunk);
    else
        post(m_outNotification, {{ZUNOTaskRunnerStdoutKey, chunk}});
}

void ZUNOTaskRunner::notifyStderr(const QString &chunk)
{
    if (m_notifyStderr)
        m_notifyStderr(chunk);
    else
        post(m_errNotification, {{ZUNOTaskRunnerStderrKey, chunk}});
}

void ZUNOTaskRunner::notifyTaskException(const ZUNOException &exception)
{
    if (m_notifyTaskException)
        m_notifyTaskException(exception);
    else
        post(m_taskExceptionNotification,
             {{ZUNOTaskRunnerTaskExceptionKey,
               QVariant::fromValue(std::make_shared<const ZUNOException>(exception))}});
}

void ZUNOTaskRunner::post(const QString &name, const QVariantMap &userInfo)
{
    platform::NotificationCenter::defaultCenter().post(name, this, userInfo);
}

} // namespace zuno::core
