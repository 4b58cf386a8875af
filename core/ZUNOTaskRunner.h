#pragma once
// Runs a pipeline of local commands written as words with "|" between the commands, one
// after the other and without a shell: the whole output of each becomes the next one's
// input. The last command's output, start, finish and task exceptions go to callbacks, or,
// where no callback is set, out as in-process notifications under names unique to the runner.

#include "core/ZUNOTaskDelegate.h"
#include "platform/KeptOutput.h"
#include "platform/ZUNOError.h"
#include "platform/ZUNOException.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace zuno::core {

class ZUNOBaseTask;
class ZUNOLocalTask;
class ZUNOLocalTaskOperation;
class ZUNOTaskCompleted;

// User-info keys of the runner's notifications; the exception travels as a
// std::shared_ptr<const ZUNOException>.
inline const QString ZUNOTaskRunnerStdoutKey = QStringLiteral("STDOUT");
inline const QString ZUNOTaskRunnerStderrKey = QStringLiteral("STDERR");
inline const QString ZUNOTaskRunnerTaskExceptionKey = QStringLiteral("TASKEXCEPTION");

class ZUNOTaskRunner : public ZUNOTaskDelegate, public std::enable_shared_from_this<ZUNOTaskRunner> {
public:
    using TaskList = std::vector<std::shared_ptr<ZUNOBaseTask>>;

    explicit ZUNOTaskRunner(const QString &name = QString());

    QString name() const { return m_name; }
    // Makes a new token and new notification names, also when the name is unchanged.
    void setName(const QString &name);
    // Whole seconds since 1970 (UTC) when the names were last made, as decimal text.
    QString uniqueToken() const { return m_uniqueToken; }
    // "<name>-<token>" or "<token>", then "-stdin" (never posted), "-stdout", ...
    QString inNotification() const { return m_inNotification; }
    QString outNotification() const { return m_outNotification; }
    QString errNotification() const { return m_errNotification; }
    QString startNotification() const { return m_startNotification; }
    QString finishNotification() const { return m_finishNotification; }
    QString taskExceptionNotification() const { return m_taskExceptionNotification; }

    ZUNOTaskCompleted *delegate() const { return m_delegate; }
    void setDelegate(ZUNOTaskCompleted *delegate) { m_delegate = delegate; } // not owned
    // Read between commands: the pipeline stops after the command that is running.
    // Not reset by a run. Safe to set from any thread.
    bool isCanceled() const { return m_canceled.load(); }
    void setCanceled(bool canceled) { m_canceled.store(canceled); }
    // Standard output and error of the commands that report to the runner, accumulated over
    // the run, each up to the reporting task's outputLimit(): past it the run ends with that
    // task's error 1101, as the task's own kept output does.
    QString stdoutText() const { return m_stdout.text(); }
    QString stderrText() const { return m_stderr.text(); }

    // The object behind the callbacks, kept alive while the runner holds it.
    void setNotifyObject(std::shared_ptr<void> object) { m_notifyObject = std::move(object); }
    // Each event goes to its callback when one is set, else out as a notification.
    void setNotifyStartSelector(std::function<void()> fn) { m_notifyStart = std::move(fn); }
    void setNotifyFinishSelector(std::function<void()> fn) { m_notifyFinish = std::move(fn); }
    void setNotifyStdoutSelector(std::function<void(const QString &)> fn) { m_notifyStdout = std::move(fn); }
    void setNotifyStderrSelector(std::function<void(const QString &)> fn) { m_notifyStderr = std::move(fn); }
    void setNotifyTaskExceptionSelector(std::function<void(const ZUNOException &)> fn)
    {
        m_notifyTaskException = std::move(fn);
    }
    // Lines have no notification: without a callback they go nowhere.
    void setNotifyReceivedLineSelector(std::function<void(const QString &)> fn)
    {
        m_notifyReceivedLine = std::move(fn);
    }

    // A local task of the first word with the other words as arguments; words is emptied.
    static std::shared_ptr<ZUNOLocalTask> buildTaskFromArray(QStringList &words);
    // One task per command between the "|" words; the last one reports to this runner, which
    // must then outlive its run. Words are passed as they are: no quoting or expansion.
    TaskList buildTasksFromArray(const QStringList &words);
    // Runs the tasks in order, each one's output the next one's input; answers the output of
    // the last task that ran. A command that could not be started stops the pipeline, and its
    // error stays in error; so does the error of output kept past its bound.
    QString runTasks(const TaskList &tasks, ZUNOError *error = nullptr);
    // An operation that runs tasks with this runner; the runner must be owned by a shared_ptr.
    std::shared_ptr<ZUNOLocalTaskOperation> taskOperationForTasks(const TaskList &tasks,
                                                                  ZUNOError *error = nullptr);

    void taskReceivedStdout(ZUNOBaseTask &task, const QString &chunk) override;
    void taskReceivedStderr(ZUNOBaseTask &task, const QString &chunk) override;
    void taskReceivedLine(ZUNOBaseTask &task, const QString &line) override;
    void taskReceivedTaskException(ZUNOBaseTask &task, const ZUNOException &exception);

    void notifyStart();
    void notifyFinish();
    void notifyStdout(const QString &chunk);
    void notifyStderr(const QString &chunk);
    void notifyTaskException(const ZUNOException &exception);

private:
    void updateNotificationNames();
    void keep(platform::KeptOutput &kept, const ZUNOBaseTask &task, const QString &chunk);
    void post(const QString &name, const QVariantMap &userInfo = {});

    QString m_name;
    QString m_uniqueToken;
    QString m_inNotification;
    QString m_outNotification;
    QString m_errNotification;
    QString m_startNotification;
    QString m_finishNotification;
    QString m_taskExceptionNotification;
    ZUNOTaskCompleted *m_delegate = nullptr;
    std::atomic<bool> m_canceled{false};
    platform::KeptOutput m_stdout;
    platform::KeptOutput m_stderr;
    // The command whose output the runner cut, for the run's error.
    QString m_cutCommand;
    std::shared_ptr<void> m_notifyObject;
    std::function<void()> m_notifyStart;
    std::function<void()> m_notifyFinish;
    std::function<void(const QString &)> m_notifyStdout;
    std::function<void(const QString &)> m_notifyStderr;
    std::function<void(const ZUNOException &)> m_notifyTaskException;
    std::function<void(const QString &)> m_notifyReceivedLine;
};

} // namespace zuno::core
