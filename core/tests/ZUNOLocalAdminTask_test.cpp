#include "core/ZUNOLocalAdminTask.h"
#include "core/ZUNOTaskDelegate.h"
#include "platform/Clock.h"
#include "platform/UserDatabase.h"
#include "testing/FakePrivilegeBackend.h"
#include "testing/FakeSystemTool.h"
#include "testing/Unprivileged.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace zuno;
using namespace zuno::core;
using zuno::testing::FakePrivilegeBackend;

namespace {

struct Recorder : ZUNOTaskDelegate {
    QStringList stdoutChunks, stderrChunks, lines;
    std::function<void(ZUNOBaseTask &, const QString &)> onLine;
    void taskReceivedStdout(ZUNOBaseTask &, const QString &chunk) override { stdoutChunks << chunk; }
    void taskReceivedStderr(ZUNOBaseTask &, const QString &chunk) override { stderrChunks << chunk; }
    void taskReceivedLine(ZUNOBaseTask &task, const QString &line) override
    {
        lines << line;
        if (onLine)
            onLine(task, line);
    }
};

// The backend runs the shell for real as the test's own user; the named pipe is made in a
// temporary folder of the test's own.
class AdminTaskTest : public ::testing::Test {
protected:
    AdminTaskTest() { qputenv("TMPDIR", QFile::encodeName(tmp.path())); }
    ~AdminTaskTest() override { qunsetenv("TMPDIR"); }

    QStringList leftovers() const
    {
        return QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    }

    QTemporaryDir tmp;
    FakePrivilegeBackend backend;
};

} // namespace

TEST_F(AdminTaskTest, StandardErrorWrittenBeforeOutputEndsIsDelivered)
{
    ZUNOLocalAdminTask task("/bin/sh", {"-c", "printf 'warn\\n' >&2; printf 'done\\n'"});
    Recorder recorder;
    task.setDelegate(&recorder);
    ZUNOError error;
    const QString output = task.runWithError(&error);
    // Both arrive; their order is the order of arrival (written at once, standard output is
    // read first).
    QStringList lines = output.split('\n');
    lines.sort();
    EXPECT_EQ(lines, QStringList({"done", "warn"})) << output.toStdString();
    EXPECT_TRUE(error.isNull());
    EXPECT_EQ(recorder.stderrChunks.join(""), "warn\n");
    EXPECT_EQ(recorder.stdoutChunks.join(""), "done\n");
    EXPECT_TRUE(task.outputText().contains("warn\n"));
    EXPECT_TRUE(task.outputText().contains("done\n"));
    EXPECT_EQ(task.lastReturnCode(), -1) << "the exit status is never known";
    ASSERT_EQ(backend.executions.size(), 1);
    EXPECT_EQ(backend.executions[0].first(), "/bin/sh");
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(", ").toStdString();
}

TEST_F(AdminTaskTest, NamedPipeIsPrivateWhileTheCommandRuns)
{
    ZUNOLocalAdminTask task("/bin/echo", QStringList{"x"});
    Recorder recorder;
    mode_t folderMode = 0, fifoMode = 0;
    recorder.onLine = [&](ZUNOBaseTask &, const QString &) {
        const QString folder = tmp.filePath(leftovers().value(0));
        struct stat st {};
        if (::lstat(QFile::encodeName(folder).constData(), &st) == 0)
            folderMode = st.st_mode;
        if (::lstat(QFile::encodeName(folder + "/ZUNOLocalAdminTaskStdErr.err").constData(), &st) == 0)
            fifoMode = st.st_mode;
    };
    task.setDelegate(&recorder);
    task.runWithError();
    EXPECT_TRUE(S_ISDIR(folderMode));
    EXPECT_EQ(folderMode & 0777, 0700u);
    EXPECT_TRUE(S_ISFIFO(fifoMode));
    EXPECT_EQ(fifoMode & 0777, 0600u);
}

TEST_F(AdminTaskTest, DelegateAnswersAPromptThroughStdin)
{
    ZUNOLocalAdminTask task("/bin/sh", {"-c", "echo 'Password?'; read answer; echo \"got $answer\""});
    Recorder recorder;
    recorder.onLine = [](ZUNOBaseTask &t, const QString &line) {
        if (line == "Password?")
            t.writeToStdin("open sesame\n");
    };
    task.setDelegate(&recorder);
    EXPECT_EQ(task.runWithError(), "Password?\ngot open sesame");
}

TEST_F(AdminTaskTest, InputDataReachesTheCommand)
{
    ZUNOLocalAdminTask task("/usr/bin/tr", {"a-z", "A-Z"});
    EXPECT_EQ(task.runWithInput("shout"), "SHOUT");
}

TEST_F(AdminTaskTest, ArgumentsAreWordsAndThePipePathIsQuoted)
{
    ZUNOLocalAdminTask task("/bin/echo", {"a b", "$(touch /tmp/x)", ";"});
    EXPECT_EQ(
        task.argsWithStderr("/tmp/it's.err"),
        (QStringList{"-c", "\"$@\" 2>'/tmp/it'\\''s.err'", "", "/bin/echo", "a b", "$(touch /tmp/x)", ";"}));
    EXPECT_EQ(task.runWithError(), "a b $(touch /tmp/x) ;");
}

TEST_F(AdminTaskTest, AnOverriddenToolRunsInPlaceOfTheSystemOne)
{
    const zuno::testing::FakeSystemTool installer(tmp.filePath("fakes"), "/usr/sbin/installer",
                                                  "installed\n");
    installer.fake().setReadsStdin(false);
    ZUNOLocalAdminTask task("/usr/sbin/installer", {"-pkg", "a b.pkg"});
    EXPECT_EQ(task.runWithError(), "installed");
    EXPECT_EQ(installer.fake().recordedArguments(), (QStringList{"-pkg", "a b.pkg"}));
    ASSERT_EQ(backend.executions.size(), 1);
    EXPECT_EQ(backend.executions[0].value(4), installer.fake().path());
}

TEST_F(AdminTaskTest, RefusedExecutionReturnsNullWithTheAuthorizationError)
{
    backend.executeStatus = platform::errAuthorizationCanceled;
    ZUNOLocalAdminTask task("/bin/echo", QStringList{"hi"});
    ZUNOError error;
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(task.runWithError(&error).isNull());
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("Unable to complete command /bin/sh -c"),
              std::string::npos);
    EXPECT_EQ(error.code(), 1101);
    EXPECT_TRUE(error.localizedDescription().startsWith("Failed to run secure task '-c "));
    EXPECT_TRUE(leftovers().isEmpty());
}

// A command that neither ends nor reads: a timer of the running thread's loop ends the run,
// which returns with what the command printed so far.
TEST_F(AdminTaskTest, CancelFromATimerEndsARunThatDoesNotEnd)
{
    const QString pidFile = tmp.filePath("sleeper.pid");
    ZUNOLocalAdminTask task("/bin/sh", {"-c", "echo $$ > \"$1\"; echo first; exec sleep 30", "sh", pidFile});
    Recorder recorder;
    QObject context;
    recorder.onLine = [&](ZUNOBaseTask &, const QString &line) {
        if (line == "first")
            platform::Clock::instance().singleShot(0, &context, [&task] { EXPECT_TRUE(task.cancel()); });
    };
    task.setDelegate(&recorder);
    QElapsedTimer elapsed;
    elapsed.start();
    const QString output = task.runWithError();
    EXPECT_LT(elapsed.elapsed(), 1000);
    EXPECT_EQ(output, "first");
    EXPECT_FALSE(task.isStdoutOpen());
    EXPECT_FALSE(task.isStderrOpen());
    QFile file(pidFile);
    if (file.open(QIODevice::ReadOnly)) {
        const int pid = file.readAll().trimmed().toInt();
        if (pid > 0)
            ::kill(pid, SIGKILL);
    }
}

TEST_F(AdminTaskTest, KillProcessNeedsAProcessId)
{
    backend.runForReal = false;
    ZUNOLocalAdminTask task("/bin/sleep", QStringList{"5"});
    EXPECT_EQ(task.pid(), -1);
    task.killProcess();
    EXPECT_TRUE(backend.executions.isEmpty());
    task.setPid(4321);
    task.killProcess();
    ASSERT_EQ(backend.executions.size(), 1);
    EXPECT_EQ(backend.executions[0], (QStringList{"/bin/kill", "-9", "4321"}));
}

TEST(ZUNOLocalAdminTask, ProcessIdFromOutput)
{
    const struct {
        const char *text;
        qint64 pid;
    } cases[] = {
        {"Running with PID:(321)\n", 321},
        {"Running with PID:(321)", -1}, // the ")" needs one character after it
        {"started\nRunning with PID:(77)\nmore", 77},
        {"Running with PID:(x)\n", 0},
        {"Running with PID:(12", -1},
        {"no marker (1)\n", -1},
        {"", -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ZUNOLocalAdminTask::getPIDFromData(c.text), c.pid) << c.text;
}

TEST(ZUNOLocalAdminTask, NoUserNameStandsForTheCurrentUser)
{
    ZUNO_SKIP_UNLESS_ROOT("runs the task as another user");
    const int result = zuno::testing::runUnprivileged([] {
        FakePrivilegeBackend backend;
        ZUNOLocalAdminTask task("/bin/true");
        if (!task.authenticateUsername(QString(), "pw"))
            return 1;
        const QString me = platform::userNameForUid(zuno::testing::UnprivilegedId);
        if (task.adminUsername() != me || backend.requests.size() != 1 || backend.requests[0].size() != 2 ||
            backend.requests[0][0].value != me.toUtf8())
            return 2;
        return 0;
    });
    EXPECT_EQ(result, 0);
}

TEST(ZUNOLocalAdminTask, RootRunsThroughTheSystemBackend)
{
    ZUNO_SKIP_UNLESS_ROOT("shows what a root process does");
    ZUNOLocalAdminTask task("/bin/sh", QStringList{"-c", "echo first >&2; id -u"});
    Recorder recorder;
    task.setDelegate(&recorder);
    ZUNOError error;
    QStringList lines = task.runWithError(&error).split('\n');
    lines.sort();
    EXPECT_EQ(lines, QStringList({"0", "first"}));
    EXPECT_TRUE(error.isNull());
    EXPECT_EQ(recorder.stderrChunks.join(""), "first\n");
}
