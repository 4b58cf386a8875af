/*
 * Runs real command lines through a task runner and checks what comes back by every route: the
 * returned text and error, the delegate, the callbacks and the notifications. A flat word list is
 * first built into tasks, and running them feeds the output of one command into the next; the last
 * task has the runner as its delegate, so its streams are the ones reported. NotificationLog and
 * CompletedRecorder turn those reports into plain string lists, which a test compares in order.
 * Both have to be attached before runTasks, because the reports are made while it runs.
 */
#include "core/ZUNOLocalTask.h"
#include "core/ZUNOTaskCompleted.h"
#include "core/ZUNOTaskRunner.h"
#include "platform/NotificationCenter.h"
#include "testing/FakeTool.h"
#include "testing/ManualClock.h"
#include "testing/TempRoot.h"

#include <gtest/gtest.h>

using namespace zuno;
using namespace zuno::core;
using zuno::platform::NotificationCenter;

namespace {

// Records the runner's notifications under the suffixes they were posted with.
class NotificationLog {
public:
    // The notification names are read from the runner once, here. A later setName leaves this log
    // listening to the old names, so a test that renames its runner needs a second log.
    explicit NotificationLog(const ZUNOTaskRunner &runner)
    {
        const QList<QPair<QString, QString>> names = {
            {runner.startNotification(), "start"}, {runner.outNotification(), "stdout"},
            {runner.errNotification(), "stderr"},  {runner.finishNotification(), "finish"},
            {runner.inNotification(), "stdin"},
        };
        for (const auto &entry : names) {
            m_tokens << NotificationCenter::defaultCenter().addObserver(
                entry.first, &runner, [this, label = entry.second](const platform::Notification &n) {
                    // The stderr value is passed as the default of the stdout lookup, so one
                    // handler serves both streams. A start or finish post carries neither key,
                    // which leaves an invalid variant and logs the bare label: "start", but
                    // "stdout:HELLO".
                    const QVariant chunk =
                        n.userInfo.value(ZUNOTaskRunnerStdoutKey, n.userInfo.value(ZUNOTaskRunnerStderrKey));
                    events << (chunk.isValid() ? label + QLatin1Char(':') + chunk.toString() : label);
                });
        }
    }
    // The handlers hold a plain pointer to this log while the notification center is shared by all
    // tests, so they have to be removed before the events list goes away.
    ~NotificationLog()
    {
        for (auto token : m_tokens)
            NotificationCenter::defaultCenter().removeObserver(token);
    }
    QStringList events;

private:
    QList<NotificationCenter::Token> m_tokens;
};

// Joins both streams of a completed run with a bar, so "HELLO|" means that stderr was empty. The
// size of the list tells how often the delegate was called.
class CompletedRecorder : public ZUNOTaskCompleted {
public:
    void taskCompletedWithStdout(const QString &stdoutText, const QString &stderrp) override
    {
        calls << stdoutText + QLatin1Char('|') + stderrp;
    }
    QStringList calls;
};

// Splits at each single space and knows no quoting. A command with an argument that contains
// spaces, such as a shell script after -c, needs an explicit QStringList instead.
QStringList words(const char *text)
{
    return QString::fromLatin1(text).split(QLatin1Char(' '));
}

} // namespace

// GoogleTest does not let one suite mix TEST and TEST_F, so the tests that need a directory for
// their fake tools get a suite of their own.
class RunnerInRoot : public zuno::testing::TempRootTest {};

TEST(ZUNOTaskRunner, PipelinePassesOutputOnAndOnlyTheLastTaskReports)
{
    ZUNOTaskRunner runner;
    const auto tasks = runner.buildTasksFromArray(words("/bin/echo hello | /usr/bin/tr a-z A-Z"));
    ASSERT_EQ(tasks.size(), 2u);
    EXPECT_EQ(tasks[0]->commandPath(), "/bin/echo");
    EXPECT_EQ(tasks[0]->args(), QStringList{QStringLiteral("hello")});
    // The first task does not report to the runner, which is why "hello" shows up neither in the
    // events nor in the delegate's text below.
    EXPECT_EQ(tasks[0]->delegate(), nullptr);
    EXPECT_EQ(tasks[1]->delegate(), &runner);

    NotificationLog log(runner);
    CompletedRecorder completed;
    runner.setDelegate(&completed);
    ZUNOError error;
    // echo writes "hello\n", but tr receives "hello" without the newline and therefore writes
    // "HELLO" without one. Had the input not been trimmed, the logged chunk would end in a
    // newline.
    EXPECT_EQ(runner.runTasks(tasks, &error), "HELLO");
    EXPECT_TRUE(error.isNull());
    // The next command gets the trimmed output.
    EXPECT_EQ(log.events, (QStringList{"start", "stdout:HELLO", "finish"}));
    EXPECT_EQ(completed.calls, QStringList{QStringLiteral("HELLO|")});
}

TEST(ZUNOTaskRunner, ThreeCommandsWithPerStreamCallbacks)
{
    auto runner = std::make_shared<ZUNOTaskRunner>(QStringLiteral("three"));
    QStringList events;
    runner->setNotifyObject(std::make_shared<int>(0));
    runner->setNotifyStartSelector([&] { events << "start"; });
    runner->setNotifyFinishSelector([&] { events << "finish"; });
    runner->setNotifyStdoutSelector([&](const QString &chunk) { events << "out:" + chunk; });
    runner->setNotifyStderrSelector([&](const QString &chunk) { events << "err:" + chunk; });
    runner->setNotifyReceivedLineSelector([&](const QString &line) { events << "line:" + line; });
    // Listens next to the callbacks to prove that a callback replaces its notification: with all
    // of them set, this log has to stay empty to the end.
    NotificationLog log(*runner);

    // The shell script copies its input "ABC" to stdout without a newline and then writes "oops\n"
    // to stderr, so only the stderr text ends a line.
    const auto tasks = runner->buildTasksFromArray(QStringList{
        "/bin/echo", "abc", "|", "/usr/bin/tr", "a-z", "A-Z", "|", "/bin/sh", "-c", "cat; echo oops >&2"});
    ASSERT_EQ(tasks.size(), 3u);
    // Each command gets the trimmed output of the one before; the last one's streams share
    // one line buffer. The two streams are separate pipes, so either may be read first: the
    // text that arrives second continues the line the first one left unfinished.
    const QString result = runner->runTasks(tasks);
    const qsizetype outAt = events.indexOf("out:ABC");
    const qsizetype errAt = events.indexOf("err:oops\n");
    ASSERT_GE(outAt, 0) << events.join(',').toStdString();
    ASSERT_GE(errAt, 0) << events.join(',').toStdString();
    // With stdout first, "ABC" waits in the line buffer until "oops\n" completes it as the single
    // line "ABCoops". With stderr first, "oops" is a line at once and "ABC" never gets a newline,
    // so no line callback follows for it.
    if (outAt < errAt) {
        EXPECT_EQ(result, "ABCoops");
        EXPECT_EQ(events, (QStringList{"start", "out:ABC", "err:oops\n", "line:ABCoops", "finish"}));
    } else {
        EXPECT_EQ(result, "oops\nABC");
        EXPECT_EQ(events, (QStringList{"start", "err:oops\n", "line:oops", "out:ABC", "finish"}));
    }
    // The texts kept per stream do not depend on which pipe was read first, unlike the combined
    // result above.
    EXPECT_EQ(runner->stdoutText(), "ABC");
    EXPECT_EQ(runner->stderrText(), "oops\n");
    EXPECT_TRUE(log.events.isEmpty()) << log.events.join(',').toStdString();
}

// The runner keeps each stream of the command that reports to it up to that task's bound, as
// the task keeps its own output, and the run says so also when the task keeps nothing itself;
// the callbacks still get every chunk.
TEST(ZUNOTaskRunner, KeptStreamsStopAtTheTasksBoundWithItsError)
{
    for (const bool taskKeepsOutput : {true, false}) {
        SCOPED_TRACE(taskKeepsOutput ? "the task keeps its output" : "the task keeps none");
        ZUNOTaskRunner runner;
        // Counts what the callbacks deliver from both streams together. It has to reach 5000 +
        // 5000 = 10000 although only 1000 characters of each stream are kept.
        qsizetype streamed = 0;
        runner.setNotifyStdoutSelector([&](const QString &chunk) { streamed += chunk.size(); });
        runner.setNotifyStderrSelector([&](const QString &chunk) { streamed += chunk.size(); });
        // The bars inside the script belong to one longer word, so they are left to the shell;
        // only a word that is just "|" separates commands. The list therefore makes a single task,
        // which writes 5000 times 'o' and then 5000 times 'e' to stderr.
        const auto tasks = runner.buildTasksFromArray(QStringList{
            "/bin/sh", "-c", "head -c 5000 /dev/zero | tr '\\0' o; head -c 5000 /dev/zero | tr '\\0' e >&2"});
        // The limit holds for each stream separately: 1000 characters of stdout and another 1000
        // of stderr are kept, not 1000 in total.
        tasks[0]->setOutputLimit(1000);
        tasks[0]->setNoOutputAccumulation(!taskKeepsOutput);
        ZUNOError error;
        runner.runTasks(tasks, &error);
        // Compared inside EXPECT_TRUE so that a failure prints just the size and not two strings
        // of a thousand characters.
        EXPECT_TRUE(runner.stdoutText() == QString(1000, QLatin1Char('o'))) << runner.stdoutText().size();
        EXPECT_TRUE(runner.stderrText() == QString(1000, QLatin1Char('e'))) << runner.stderrText().size();
        EXPECT_EQ(streamed, 10000);
        EXPECT_EQ(error.code(), 1101);
        EXPECT_EQ(error.localizedDescription(),
                  "The output of /bin/sh went past 1000 characters; only the first 1000 were kept");
    }
}

TEST(ZUNOTaskRunner, OneTaskListReportsToTheRunner)
{
    ZUNOTaskRunner runner;
    const auto tasks = runner.buildTasksFromArray(words("/bin/echo solo"));
    ASSERT_EQ(tasks.size(), 1u);
    // In a list of one, the first task is also the last, so it reports to the runner like the end
    // of a longer pipeline.
    EXPECT_EQ(tasks[0]->delegate(), &runner);
    EXPECT_EQ(runner.runTasks(tasks), "solo");
    // The returned text is trimmed, while the text kept from the stream still has the newline echo
    // wrote.
    EXPECT_EQ(runner.stdoutText(), "solo\n");
}

TEST(ZUNOTaskRunner, MissingCallbacksArePostedAsNotifications)
{
    ZUNOTaskRunner runner;
    QStringList calls;
    // Only the start callback is set. The choice between callback and notification is made for
    // each event on its own, so stdout and finish are still posted while start is not.
    runner.setNotifyStartSelector([&] { calls << "start"; });
    NotificationLog log(runner);
    runner.runTasks(runner.buildTasksFromArray(words("/bin/echo mixed")));
    EXPECT_EQ(calls, QStringList{"start"});
    EXPECT_EQ(log.events, (QStringList{"stdout:mixed\n", "finish"}));
}

TEST(ZUNOTaskRunner, NotificationNamesAndToken)
{
    // The clock has to be set before the runners are built, since their token is the time in
    // seconds at that moment.
    zuno::testing::ManualClock clock(QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC));
    ZUNOTaskRunner named(QStringLiteral("job"));
    // Two runners of the same name built within one second get identical notification names, so a
    // name alone does not tell them apart.
    ZUNOTaskRunner sameSecond(QStringLiteral("job"));
    // Without a name the token stands alone, with no leading hyphen.
    ZUNOTaskRunner unnamed;
    EXPECT_EQ(named.uniqueToken(), "1700000000");
    EXPECT_EQ(named.inNotification(), "job-1700000000-stdin");
    EXPECT_EQ(named.outNotification(), "job-1700000000-stdout");
    EXPECT_EQ(named.errNotification(), "job-1700000000-stderr");
    EXPECT_EQ(named.startNotification(), "job-1700000000-start");
    EXPECT_EQ(named.finishNotification(), "job-1700000000-finish");
    EXPECT_EQ(named.taskExceptionNotification(), "job-1700000000-taskException");
    EXPECT_EQ(sameSecond.outNotification(), named.outNotification());
    EXPECT_EQ(unnamed.outNotification(), "1700000000-stdout");

    clock.advance(2000);
    // Setting a name takes a new token even when the name stays the same: two seconds later, "job"
    // becomes "job-1700000002".
    named.setName(QStringLiteral("job"));
    EXPECT_EQ(named.outNotification(), "job-1700000002-stdout");
}

TEST(ZUNOTaskRunner, RenamingSilencesListenersOfTheOldNames)
{
    ZUNOTaskRunner runner(QStringLiteral("before"));
    NotificationLog oldNames(runner);
    // The order matters: the first log has already subscribed to the names with "before", and the
    // second one picks up the new names after this call.
    runner.setName(QStringLiteral("after"));
    NotificationLog newNames(runner);
    runner.runTasks(runner.buildTasksFromArray(words("/bin/echo x")));
    EXPECT_TRUE(oldNames.events.isEmpty());
    EXPECT_EQ(newNames.events, (QStringList{"start", "stdout:x\n", "finish"}));
}

TEST(ZUNOTaskRunner, TaskExceptionCarriesTheException)
{
    ZUNOTaskRunner runner;
    QString reason;
    const auto token = NotificationCenter::defaultCenter().addObserver(
        runner.taskExceptionNotification(), &runner, [&](const platform::Notification &n) {
            // The exception travels as a shared pointer to const. The type asked for here has to
            // match the stored one exactly, because a QVariant answers a mismatch with a null
            // pointer, which the next call would dereference.
            reason = n.userInfo.value(ZUNOTaskRunnerTaskExceptionKey)
                         .value<std::shared_ptr<const ZUNOException>>()
                         ->reason();
        });
    ZUNOLocalTask task(QStringLiteral("/bin/true"));
    // The runner's delegate method is called directly; the task is never run and only serves as
    // the sender.
    runner.taskReceivedTaskException(task, ZUNOException(QStringLiteral("Name"), QStringLiteral("why")));
    NotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_EQ(reason, "why");
}

TEST_F(RunnerInRoot, CommandThatCannotStartStopsThePipeline)
{
    // Stands at the end of each pipeline so that ran() can prove that the run stopped before it.
    zuno::testing::FakeTool next(root.path(), QStringLiteral("next"), "never\n");
    struct Case {
        const char *name;
        QStringList words;
        QString message;
    };
    const QList<Case> cases = {
        {"missing first command",
         {"/nonexistent/first", "|", next.path()},
         "Task executable path not found: '/nonexistent/first'"},
        {"command without words", {"|", next.path()}, "Task executable path not found: ''"},
    };
    for (const Case &c : cases) {
        ZUNOTaskRunner runner;
        CompletedRecorder completed;
        runner.setDelegate(&completed);
        NotificationLog log(runner);
        ZUNOError error;
        // The result is a null string, not just an empty one. The run still reports start and
        // finish and calls the delegate once, so a listener that waits for the end is not left
        // hanging.
        EXPECT_TRUE(runner.runTasks(runner.buildTasksFromArray(c.words), &error).isNull()) << c.name;
        EXPECT_EQ(error.localizedDescription(), c.message) << c.name;
        EXPECT_FALSE(next.ran()) << c.name;
        EXPECT_EQ(completed.calls.size(), 1) << c.name;
        EXPECT_EQ(log.events, (QStringList{"start", "finish"})) << c.name;
    }
}

TEST(ZUNOTaskRunner, ErrorOfAnEarlierCommandStaysVisible)
{
    ZUNOTaskRunner runner;
    ZUNOError error;
    // A command that ran and failed does not end the pipeline, unlike one that cannot start. echo
    // still runs and its output is returned, while the error keeps the exit code 4 of the first
    // command.
    EXPECT_EQ(runner.runTasks(runner.buildTasksFromArray(
                                  QStringList{"/bin/sh", "-c", "exit 4", "|", "/bin/echo", "later"}),
                              &error),
              "later");
    EXPECT_EQ(error.localizedDescription(), "Command failed with error code (4): '/bin/sh'");
}

TEST_F(RunnerInRoot, CanceledRunnerStopsAfterTheRunningCommand)
{
    zuno::testing::FakeTool next(root.path(), QStringLiteral("next"), "never\n");
    ZUNOTaskRunner runner;
    // Set before the run begins, yet the first command still runs and its trimmed output is the
    // result. Cancelling keeps the next command from starting.
    runner.setCanceled(true);
    EXPECT_EQ(
        runner.runTasks(runner.buildTasksFromArray(QStringList{"/bin/echo", "first", "|", next.path()})),
        "first");
    EXPECT_FALSE(next.ran());
    EXPECT_TRUE(runner.isCanceled());
}
