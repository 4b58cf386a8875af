#include "core/ZUNOTaskDelegate.h"
#include "platform/ChildProcess.h"
#include "support/auth/ZUNOAuthorization.h"
#include "support/auth/ZUNOLocalAdminTask.h"
#include "support/auth/ZUNOPrivilegedAppRelauncher.h"
#include "testing/FakePrivilegeBackend.h"
#include "testing/ScopedEnvironment.h"
#include "testing/TempRoot.h"
#include "testing/Unprivileged.h"
#include "testing/Wait.h"

#include <QDir>
#include <QFile>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace zuno;
using namespace zuno::support;
using zuno::testing::FakePrivilegeBackend;

namespace {

struct Recorder : core::ZUNOTaskDelegate {
    QStringList stdoutChunks, stderrChunks;
    void taskReceivedStdout(core::ZUNOBaseTask &, const QString &chunk) override { stdoutChunks << chunk; }
    void taskReceivedStderr(core::ZUNOBaseTask &, const QString &chunk) override { stderrChunks << chunk; }
};

// The named pipe's folder is made in a temporary folder of the test's own.
class SupportAdminTaskTest : public zuno::testing::TempRootTest {
protected:
    SupportAdminTaskTest() { env.set("TMPDIR", QFile::encodeName(root.makePath("tmp"))); }

    QStringList leftovers() const
    {
        return QDir(root.makePath("tmp")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    }

    zuno::testing::ScopedEnvironment env;
};

// A process of ours that runs until it is ended.
struct Sleeper {
    Sleeper()
    {
        platform::ChildProcess::Options options;
        options.stdio = platform::ChildProcess::Stdio::DevNull;
        started = process.start("/bin/sleep", {"60"}, options);
    }
    ~Sleeper() { process.terminate(); }
    platform::ChildProcess process;
    bool started = false;
};

} // namespace

TEST_F(SupportAdminTaskTest, RootRunDeliversStandardErrorWrittenBeforeOutputAndLeavesNoPipe)
{
    ZUNO_SKIP_UNLESS_ROOT("runs the command as root through the system backend");
    ZUNOLocalAdminTask task("/bin/sh", {"-c", "printf 'warn\\n' >&2; sleep 0.1; printf 'done\\n'"});
    Recorder recorder;
    task.setDelegate(&recorder);
    ZUNOError error;
    EXPECT_EQ(task.runWithError(&error), "warn\ndone");
    EXPECT_TRUE(error.isNull()) << error.localizedDescription().toStdString();
    EXPECT_EQ(recorder.stderrChunks.join(""), "warn\n");
    EXPECT_EQ(recorder.stdoutChunks.join(""), "done\n");
    ASSERT_NE(task.authorization(), nullptr);
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();
}

TEST_F(SupportAdminTaskTest, AFailedAuthenticationClearsTheCredentialsAndTheAuthorization)
{
    FakePrivilegeBackend backend;
    ZUNOLocalAdminTask task("/bin/true");
    backend.acquireStatus = platform::errAuthorizationDenied;
    ZUNOError error;
    EXPECT_FALSE(task.authenticateUsername("alice", "s3cret", &error));
    EXPECT_EQ(error.code(), platform::errAuthorizationDenied);
    EXPECT_EQ(task.authorization(), nullptr);
    ASSERT_EQ(backend.requests.size(), 1);
    EXPECT_EQ(backend.requests[0].size(), 2);

    backend.acquireStatus = platform::errAuthorizationSuccess;
    EXPECT_TRUE(task.authenticateWithError());
    ASSERT_EQ(backend.requests.size(), 2);
    EXPECT_TRUE(backend.requests[1].isEmpty()) << "the refused password was used again";
    EXPECT_EQ(backend.interactionAllowed, (QList<bool>{true, true}));
}

TEST_F(SupportAdminTaskTest, RunThatCannotAuthenticateStartsNothing)
{
    FakePrivilegeBackend backend;
    backend.acquireStatus = platform::errAuthorizationCanceled;
    ZUNOLocalAdminTask task("/bin/echo", QStringList{"x"});
    ZUNOError error;
    task.runWithError(&error);
    EXPECT_EQ(error.code(), platform::errAuthorizationCanceled);
    EXPECT_TRUE(backend.executions.isEmpty());
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(SupportAdminTaskTest, KillProcessEndsALiveProcessAndIgnoresNoProcess)
{
    FakePrivilegeBackend backend;
    ZUNOLocalAdminTask task("/bin/sleep", QStringList{"60"});
    task.killProcess();
    EXPECT_TRUE(backend.executions.isEmpty());
    EXPECT_TRUE(backend.requests.isEmpty());

    Sleeper sleeper;
    ASSERT_TRUE(sleeper.started);
    task.setPid(sleeper.process.pid());
    task.killProcess();
    ASSERT_EQ(backend.executions.size(), 1);
    EXPECT_EQ(backend.executions[0],
              (QStringList{"/bin/kill", "-9", QString::number(sleeper.process.pid())}));
    EXPECT_EQ(backend.requests.size(), 1) << "authorizes before it kills";
    ASSERT_TRUE(zuno::testing::waitUntil([&] { return sleeper.process.hasExited(); }));
    EXPECT_EQ(sleeper.process.waitForExit(), 9);
}

TEST(SupportAdminTask, ProcessIdFromOutput)
{
    const struct {
        const char *text;
        qint64 pid;
    } cases[] = {
        {"Running with PID:(321)\n", 321},
        {"started\nRunning with PID:(77)\nmore", 77},
        {"Running with PID:(12", -1},
        {"", -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ZUNOLocalAdminTask::getPIDFromData(c.text), c.pid) << c.text;
}

namespace {

// The relaunch through the fake backend, which starts the program for real as the test's user.
class RelaunchTest : public zuno::testing::TempRootTest {
protected:
    // A program that writes its environment to env.out beside it.
    QString writeProbe()
    {
        const QString path = root.writeFile("app/probe", "#!/bin/sh\nenv > \"$0.env.tmp\"\n"
                                                         "mv \"$0.env.tmp\" \"$0.env\"\n");
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    QStringList probeEnvironment(const QString &probe) const
    {
        return QString::fromUtf8(zuno::testing::readFile(probe + ".env")).split('\n', Qt::SkipEmptyParts);
    }

    FakePrivilegeBackend backend;
    ZUNOAuthorization authorization;
};

} // namespace

TEST_F(RelaunchTest, StartsWithTheDisplayVariablesAndReturnsAtOnceWhenTheParentIsGone)
{
    zuno::testing::ScopedEnvironment env;
    env.set("DISPLAY", ":7");
    env.set("XAUTHORITY", "/home/u/.Xauthority");
    env.set("WAYLAND_DISPLAY", "wayland-1");
    env.set("XDG_RUNTIME_DIR", "/run/user/1000");
    qint64 gone = -1;
    {
        platform::ChildProcess child;
        ASSERT_TRUE(child.start("/bin/true", {}, QString()));
        gone = child.pid();
        child.waitForExit();
    }
    const QString probe = writeProbe();
    EXPECT_TRUE(ZUNOPrivilegedAppRelauncher::relaunchApplicationAtPath(probe, &authorization, qint32(gone)));
    ASSERT_EQ(backend.executions.size(), 1);
    EXPECT_EQ(backend.executions[0].first(), "/usr/bin/env");
    ASSERT_TRUE(zuno::testing::waitUntil([&] { return !probeEnvironment(probe).isEmpty(); }));
    const QStringList variables = probeEnvironment(probe);
    for (const char *expected :
         {"DISPLAY=:7", "XAUTHORITY=/home/u/.Xauthority", "WAYLAND_DISPLAY=/run/user/1000/wayland-1"})
        EXPECT_TRUE(variables.contains(expected)) << expected;
}

TEST_F(RelaunchTest, WaitsUntilALiveParentEnds)
{
    Sleeper parent;
    ASSERT_TRUE(parent.started);
    const QString probe = writeProbe();
    std::atomic<bool> returned = false;
    std::atomic<bool> answer = false;
    std::thread relaunch([&] {
        answer = ZUNOPrivilegedAppRelauncher::relaunchApplicationAtPath(probe, &authorization,
                                                                        qint32(parent.process.pid()));
        returned = true;
    });
    // The program has started, and the parent still runs: the relaunch still waits.
    const bool started = zuno::testing::waitUntil([&] { return !probeEnvironment(probe).isEmpty(); });
    EXPECT_TRUE(started);
    EXPECT_FALSE(returned);
    parent.process.terminate();
    EXPECT_TRUE(zuno::testing::waitUntil([&] { return returned.load(); }, std::chrono::seconds(10)));
    relaunch.join();
    EXPECT_TRUE(answer);
}

TEST_F(RelaunchTest, AStartThatFailsAnswersNo)
{
    Sleeper parent;
    ASSERT_TRUE(parent.started);
    const qint32 pid = qint32(parent.process.pid());
    const QString probe = writeProbe();
    EXPECT_FALSE(ZUNOPrivilegedAppRelauncher::relaunchApplicationAtPath("app/probe", &authorization, pid));
    EXPECT_FALSE(ZUNOPrivilegedAppRelauncher::relaunchApplicationAtPath(probe + "=x", &authorization, pid));
    EXPECT_FALSE(ZUNOPrivilegedAppRelauncher::relaunchApplicationAtPath(probe, nullptr, pid));
    EXPECT_TRUE(backend.executions.isEmpty());
    backend.executeStatus = platform::errAuthorizationCanceled;
    EXPECT_FALSE(ZUNOPrivilegedAppRelauncher::relaunchApplicationAtPath(probe, &authorization, pid));
    EXPECT_EQ(backend.executions.size(), 1);
}
