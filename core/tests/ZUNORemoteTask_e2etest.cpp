// Remote tasks against a real sshd on loopback, whose sudo is the test kit's fake.

#include "core/ZUNORemoteAdminTask.h"
#include "core/ZUNOTaskResults.h"
#include "core/tests/SshTestSupport.h"
#include "platform/PathMap.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <utility>

using namespace zuno;
using namespace zuno::core;
using namespace zuno::core::sshtest;

namespace {

class RemoteTaskTest : public SshSessionTest {
protected:
    void SetUp() override
    {
        SshSessionTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_NO_FATAL_FAILURE(startServer());
        ssh = std::make_shared<ZUNOSsh>();
        ASSERT_NO_FATAL_FAILURE(login(*ssh));
    }

    // The fake sudo's files as a fresh server has them.
    void resetFakeSudo()
    {
        for (const char *name : {"nopasswd", "split-prompt", "prompt-on-stdout", "ask-twice", "read-timeout"})
            QFile::remove(server.folder() + QLatin1Char('/') + QLatin1String(name));
        writeServerFile(QStringLiteral("sudo-stdin.log"), {});
        writeServerFile(QStringLiteral("sudo-prompts.log"), {});
        writeServerFile(QStringLiteral("sudo-password"), server.password().toUtf8() + '\n');
    }

    // An admin task running "/bin/echo ran", logged in on a session of its own.
    void makeAdminTask(std::unique_ptr<ZUNORemoteAdminTask> &task)
    {
        task = std::make_unique<ZUNORemoteAdminTask>(QStringLiteral("/bin/echo"),
                                                     QStringList{QStringLiteral("ran")});
        aimAtTestServer(*task->ssh(), server.port());
        ZUNOError error;
        ASSERT_TRUE(
            task->authenticateHost(QStringLiteral("127.0.0.1"), server.userName(), server.password(), &error))
            << error.localizedDescription().toStdString();
    }

    QStringList linesOf(const QString &name) const
    {
        return QString::fromUtf8(readServerFile(name)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    std::shared_ptr<ZUNOSsh> ssh;
};

} // namespace

TEST_F(RemoteTaskTest, EveryArgumentReachesTheRemoteCommandAsItIs)
{
    const QStringList arguments = {
        QStringLiteral("two words"),
        QStringLiteral("a \"quote\""),
        QStringLiteral("$HOME"),
        QStringLiteral("it's"),
        QStringLiteral("back\\slash"),
        QStringLiteral("line\nbreak"),
        QString(),
    };
    ZUNORemoteTask task(QStringLiteral("printf"), QStringList{QStringLiteral("[%s]\\n")} + arguments, ssh);
    ZUNOError error;
    const QString output = task.runWithError(&error);
    EXPECT_TRUE(error.isNull()) << error.localizedDescription().toStdString();
    QString expected;
    for (const QString &argument : arguments)
        expected += QLatin1Char('[') + argument + QStringLiteral("]\n");
    EXPECT_EQ(output, expected) << "untrimmed, every argument one word";
}

TEST_F(RemoteTaskTest, WithoutArgumentsThePathIsTheCommandLine)
{
    ZUNORemoteTask task(QStringLiteral("echo 'as it is'"), {}, ssh);
    EXPECT_EQ(task.remoteCommand(), "echo 'as it is'");
    EXPECT_EQ(task.runWithError(), "as it is\n");
    EXPECT_TRUE(task.outputText().isEmpty()) << "a remote run keeps no output";
}

// A remote command's answer stops at the task's bound with the tasks' error; the delegate
// still gets every piece, and the session's next command has the next task's bound.
TEST_F(RemoteTaskTest, OutputPastTheTasksBoundIsCutWithTheTasksError)
{
    ZUNORemoteTask task(QStringLiteral("head -c 5000 /dev/zero | tr '\\0' x"), {}, ssh);
    task.setOutputLimit(1000);
    ZUNOTaskResults results;
    task.setDelegate(&results);
    ZUNOError error;
    const QString output = task.runWithError(&error);
    EXPECT_TRUE(output == QString(1000, QLatin1Char('x'))) << output.size();
    EXPECT_EQ(error.code(), 1101);
    EXPECT_EQ(error.localizedDescription(),
              QStringLiteral("The output of %1 went past 1000 characters; only the first 1000 were kept")
                  .arg(task.remoteCommand()));
    EXPECT_EQ(results.stdoutText().size(), 5000);

    ZUNORemoteTask next(QStringLiteral("head -c 5000 /dev/zero | tr '\\0' y"), {}, ssh);
    error = ZUNOError();
    EXPECT_TRUE(next.runWithError(&error) == QString(5000, QLatin1Char('y')));
    EXPECT_TRUE(error.isNull()) << error.localizedDescription().toStdString();
}

TEST_F(RemoteTaskTest, TasksSharingASessionEachGetTheirOwnOutput)
{
    ZUNORemoteTask first(QStringLiteral("echo first"), {}, ssh);
    ZUNORemoteTask second(QStringLiteral("echo second >&2"), {}, ssh);
    ZUNOTaskResults firstResults;
    ZUNOTaskResults secondResults;
    first.setDelegate(&firstResults);
    second.setDelegate(&secondResults);
    first.runWithError();
    second.runWithError();
    first.runWithError();
    EXPECT_EQ(firstResults.stdoutText(), "first\nfirst\n");
    EXPECT_FALSE(firstResults.hasStderrText());
    EXPECT_EQ(secondResults.stderrText(), "second\n");
    EXPECT_FALSE(secondResults.hasStdoutText());
}

TEST_F(RemoteTaskTest, SudosPromptIsAnsweredOnlyWhereAndWhenSudoAsks)
{
    const struct {
        const char *name;
        // Files that change how the fake sudo asks, with their content. A prompt that is never
        // answered ends after the read-timeout file's second; the others end at once, answered
        // or at the end of input, and have the fake sudo's default wait.
        QList<std::pair<QString, QByteArray>> files;
        const char *adminPassword; // nullptr: none set; "right": the one sudo accepts
        bool useSudoPassword;
        const char *output; // what the run's output contains
        int linesWritten;   // password lines sudo read
    } cases[] = {
        {"the admin password", {}, "right", true, "ran\n", 1},
        {"the login password without admin credentials", {}, nullptr, true, "ran\n", 1},
        {"without -S", {}, "right", false, "sudo: a terminal is required to read the password", 0},
        {"a wrong password", {}, "wrong", true, "Sorry, try again.", 1},
        {"a prompt on standard output",
         {{"prompt-on-stdout", {}}, {"read-timeout", "1\n"}},
         "right",
         true,
         "sudo: no password was provided",
         0},
        {"a second prompt", {{"ask-twice", {}}}, "right", true, "sudo: no password was provided", 1},
        {"a prompt split between reads", {{"split-prompt", {}}}, "right", true, "ran\n", 1},
    };
    for (const auto &c : cases) {
        ASSERT_NO_FATAL_FAILURE(resetFakeSudo());
        const QByteArray adminPassword =
            qstrcmp(c.adminPassword, "right") == 0 ? QByteArray("admin-secret") : QByteArray(c.adminPassword);
        if (c.adminPassword)
            writeServerFile(QStringLiteral("sudo-password"), "admin-secret\n");
        for (const auto &[name, content] : c.files)
            writeServerFile(name, content);

        std::unique_ptr<ZUNORemoteAdminTask> task;
        ASSERT_NO_FATAL_FAILURE(makeAdminTask(task)) << c.name;
        if (c.adminPassword)
            task->setAdminPassword(QString::fromUtf8(adminPassword));
        task->setUseSudoPassword(c.useSudoPassword);
        EXPECT_EQ(task->remoteCommand().contains(QStringLiteral(" -S /bin/echo 'ran'")), c.useSudoPassword)
            << c.name;
        const QString output = task->runWithError();
        EXPECT_TRUE(output.contains(QLatin1String(c.output))) << c.name << ": " << output.toStdString();
        const QString expectedLine = c.adminPassword ? QString::fromUtf8(adminPassword) : server.password();
        EXPECT_EQ(linesOf(QStringLiteral("sudo-stdin.log")), QStringList(c.linesWritten, expectedLine))
            << c.name;
    }
}

TEST_F(RemoteTaskTest, EachRunHasAPromptOfItsOwn)
{
    ASSERT_NO_FATAL_FAILURE(resetFakeSudo());
    std::unique_ptr<ZUNORemoteAdminTask> task;
    ASSERT_NO_FATAL_FAILURE(makeAdminTask(task));
    const QString announced = task->remoteCommand();
    for (const char *run : {"first", "second"}) {
        ZUNOError error;
        const QString output = task->runWithError(&error);
        EXPECT_TRUE(output.contains(QStringLiteral("ran\n")))
            << run << " run's output: " << output.toStdString()
            << "\nits error: " << error.localizedDescription().toStdString();
    }
    const QStringList prompts = linesOf(QStringLiteral("sudo-prompts.log"));
    ASSERT_EQ(prompts.size(), 2);
    EXPECT_NE(prompts[0], prompts[1]);
    for (const QString &prompt : prompts)
        EXPECT_TRUE(
            QRegularExpression(QStringLiteral("^SudoPassword:[0-9a-f]{16}$")).match(prompt).hasMatch())
            << prompt.toStdString();
    EXPECT_EQ(announced, QStringLiteral("sudo -p '%1' -S /bin/echo 'ran'").arg(prompts[0]));
    EXPECT_TRUE(task->ssh()->tokens().isEmpty()) << "a run's prompt is no token after it";
}

// A host-style sequence on one session: a folder, a script uploaded into it and run as root
// through sudo, the folder removed again.
TEST_F(SshSessionTest, AnAdministratorsScriptRunsRemotelyFromUploadToCleanUp)
{
    ASSERT_NO_FATAL_FAILURE(startServer());
    auto ssh = std::make_shared<ZUNOSsh>();
    ZUNORemoteAdminTask task(server.userHome() + QStringLiteral("/job/script.sh"),
                             {QStringLiteral("inventory")}, ssh);
    aimAtTestServer(*ssh, server.port());
    ZUNOError error;
    ASSERT_TRUE(
        task.authenticateHost(QStringLiteral("127.0.0.1"), server.userName(), server.password(), &error))
        << error.localizedDescription().toStdString();
    const QString folder = server.userHome() + QStringLiteral("/job");
    ASSERT_TRUE(ssh->createRemoteDirectory(folder, &error)) << error.localizedDescription().toStdString();
    const QString script = root.writeFile(QStringLiteral("script.sh"), "#!/bin/sh\necho \"collected $1\"\n");
    ASSERT_TRUE(ssh->copyLocalFile(script, folder + QStringLiteral("/script.sh"), &error))
        << error.localizedDescription().toStdString();

    ZUNOTaskResults results;
    task.setDelegate(&results);
    const QString output = task.runWithError(&error);
    EXPECT_TRUE(error.isNull()) << error.localizedDescription().toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("collected inventory\n"))) << output.toStdString();
    EXPECT_EQ(results.stdoutText(), "collected inventory\n");

    EXPECT_TRUE(ssh->deleteRemoteFile(folder + QStringLiteral("/script.sh"), &error));
    EXPECT_TRUE(ssh->deleteRemoteDirectory(folder, &error));
    task.cleanupTask();
    EXPECT_FALSE(ssh->loggedIn());
    EXPECT_TRUE(ssh->password().isEmpty()) << "the password is gone with the login";

    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_EQ(readServerFile(QStringLiteral("sudo-stdin.log")), server.password().toUtf8() + '\n')
        << "sudo was answered once";
    QFile knownHosts(platform::mapPath(QStringLiteral("~/.ssh/known_hosts")));
    ASSERT_TRUE(knownHosts.open(QIODevice::ReadOnly));
    EXPECT_TRUE(knownHosts.readAll().startsWith(
        QStringLiteral("[127.0.0.1]:%1 ssh-ed25519 ").arg(server.port()).toUtf8()));
}
