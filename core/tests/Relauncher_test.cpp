/*
 * Drives the relaunch from a bundle folder that holds a shell script in the helper's place, and
 * compares what the script recorded with what the application should have passed on. The fixture
 * swaps process-wide state (bundle path, TMPDIR, terminate handler) before each test and puts it
 * back afterwards. A test that needs the helper writes it first, relaunches, then waits for the
 * record file. Cases that run as another user return a number from their lambda, 0 for success,
 * which the test checks outside. The last test uses no fixture and relaunches a real probe
 * program.
 */
#include "core/Relauncher.h"
#include "core/ZUNOAuthorization.h"
#include "platform/AppInfo.h"
#include "testing/FakePrivilegeBackend.h"
#include "testing/ManualClock.h"
#include "testing/Unprivileged.h"
#include "testing/Wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace zuno;
using namespace zuno::core;

namespace {

// Points the bundle at a folder of the test's own for as long as it lives, counts the
// requests to terminate and runs the 2-second pause on a manual clock.
class RelaunchFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The unprivileged cases read the bundle and write their record as another user.
        QFile::setPermissions(bundle.path(), QFileDevice::Permissions(0x7755));
        QFile::setPermissions(scratch.path(), QFileDevice::Permissions(0x7777));
        // Helper copies go to a temporary folder of the test's own.
        qputenv("TMPDIR", QFile::encodeName(scratch.path()));
        m_original = platform::AppInfo::instance().bundlePath();
        platform::AppInfo::instance().setBundlePath(bundle.path());
        // Counting in place of quitting keeps the test program's own application running after a
        // successful relaunch.
        Relauncher::setTerminateHandler([this](QCoreApplication &) { ++terminations; });
    }
    void TearDown() override
    {
        // The handler set above captures this fixture, so it has to be replaced before the fixture
        // is destroyed.
        Relauncher::setTerminateHandler([](QCoreApplication &app) { app.quit(); });
        platform::AppInfo::instance().setBundlePath(m_original);
        qunsetenv("TMPDIR");
    }

    // A helper that writes its arguments and standard input to out, then reports readiness.
    void writeRecordingHelper()
    {
        QFile helper(bundle.filePath("relauncher"));
        ASSERT_TRUE(helper.open(QIODevice::WriteOnly));
        // The record is built under a temporary name and renamed when complete, because
        // waitForOutput takes the mere existence of out as the sign to read it. READY comes after
        // the rename, so the record is there once readiness is reported. With StdinAuth the script
        // reads exactly 45 bytes, which does not depend on the stream being closed: a 32-byte form
        // is 44 characters in base64, plus the newline.
        helper.write(
            "#!/bin/sh\nout=\"" + QFile::encodeName(out) +
            "\"\nprintf '%s\\n' \"$@\" > \"$out.tmp\"\n"
            "if [ \"$3\" = StdinAuth ]; then head -c 45 >> \"$out.tmp\"; fi\nmv \"$out.tmp\" \"$out\"\n"
            "echo READY\n");
        helper.close();
        helper.setPermissions(QFileDevice::Permissions(0x7755));
    }

    // Polls for up to ten seconds; if the record never appears the answer is empty, and the
    // caller's comparison fails.
    QByteArray waitForOutput()
    {
        zuno::testing::waitUntil([this] { return QFile::exists(out); }, std::chrono::seconds(10));
        QFile file(out);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir bundle;
    QTemporaryDir scratch;
    // Initialized from scratch, so it must stay declared after it.
    QString out = scratch.filePath("args");
    zuno::testing::ManualClock clock;
    int terminations = 0;

private:
    QString m_original;
};

} // namespace

TEST_F(RelaunchFixture, BundleWithoutTheHelperAnswersNoAndKeepsRunning)
{
    ::testing::internal::CaptureStderr();
    // No helper was written, so the bundle folder is empty and there is nothing to copy.
    EXPECT_FALSE(Relauncher::zunoRelaunch(*QCoreApplication::instance()));
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("Unable to relocate relauncher tool: "),
              std::string::npos);
    EXPECT_EQ(terminations, 0);
    EXPECT_EQ(clock.monotonicMs(), 0);
}

TEST_F(RelaunchFixture, EachInstallMakesAFreshPrivateCopyAndDropsTheEarlierOne)
{
    writeRecordingHelper();
    const QString first = Relauncher::zunoInstallHelper(*QCoreApplication::instance());
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(QFileInfo(first).fileName(), "zuno-relauncher");
    // Qt keeps permissions as hexadecimal digits for owner, user, group and other, so the mask
    // 0x0077 picks out the rights of group and others; 0x7700 passes and 0x7755 does not.
    EXPECT_EQ(QFileInfo(QFileInfo(first).absolutePath()).permissions() & 0x0077, 0) << "folder not private";
    const QString second = Relauncher::zunoInstallHelper(*QCoreApplication::instance());
    EXPECT_NE(first, second);
    // The whole folder of the first copy has to go, not just the file in it.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(first).absolutePath()));
    QFile a(bundle.filePath("relauncher")), b(second);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), b.readAll());
}

TEST_F(RelaunchFixture, HelperGetsExecutablePidAndNoAuthThenTheAppIsAskedToEnd)
{
    writeRecordingHelper();
    EXPECT_TRUE(Relauncher::zunoRelaunch(*QCoreApplication::instance()));
    // The helper's three arguments come one to a line: the executable's path, the process id and
    // the word for the authorization. NoAuth makes the script skip standard input.
    EXPECT_EQ(QString::fromUtf8(waitForOutput()), platform::AppInfo::instance().executablePath() + "\n" +
                                                      Relauncher::zunoProcessId() + "\nNoAuth\n");
    // The pause shows up as exactly 2000 ms on the manual clock.
    EXPECT_EQ(clock.monotonicMs(), 2000);
    EXPECT_EQ(terminations, 1);
}

TEST_F(RelaunchFixture, RootRelaunchAsRootDoesNothing)
{
    ZUNO_SKIP_UNLESS_ROOT("shows what a root process does");
    writeRecordingHelper();
    // The answer is yes although no helper runs and no end is requested, so a yes alone does not
    // mean that a relaunch is under way.
    EXPECT_TRUE(Relauncher::zunoRelaunchAsRoot(*QCoreApplication::instance()));
    EXPECT_EQ(terminations, 0);
    EXPECT_FALSE(QFile::exists(out));
}

TEST_F(RelaunchFixture, RelaunchAsRootHandsTheTokenOnStandardInputOnly)
{
    ZUNO_SKIP_UNLESS_ROOT("runs the relaunch as another user");
    writeRecordingHelper();
    const int result = zuno::testing::runUnprivileged([this] {
        zuno::testing::FakePrivilegeBackend backend;
        if (!Relauncher::zunoRelaunchAsRoot(*QCoreApplication::instance()))
            return 1;
        const QByteArray token = ZUNOAuthorization::sharedAuthorization().externalRef().toBase64();
        const QByteArray expected = (platform::AppInfo::instance().executablePath() + "\n" +
                                     Relauncher::zunoProcessId() + "\nStdinAuth\n")
                                        .toUtf8() +
                                    token + "\n";
        // The token must arrive as one base64 line after the arguments, and the third argument
        // must be StdinAuth.
        if (waitForOutput() != expected)
            return 2;
        // One privileged execution is expected, and its joined words must not hold the token,
        // since command lines can be seen by other processes.
        if (backend.executions.size() != 1 ||
            backend.executions[0].join(' ').contains(QString::fromLatin1(token)))
            return 3;
        return terminations == 1 ? 0 : 4;
    });
    EXPECT_EQ(result, 0);
}

TEST_F(RelaunchFixture, RefusedAuthenticationAnswersNo)
{
    ZUNO_SKIP_UNLESS_ROOT("runs the relaunch as another user");
    writeRecordingHelper();
    const int result = zuno::testing::runUnprivileged([this] {
        zuno::testing::FakePrivilegeBackend backend;
        // Makes the fake backend refuse the authorization, as when the user cancels.
        backend.acquireStatus = platform::errAuthorizationCanceled;
        if (Relauncher::zunoRelaunchAsRoot(*QCoreApplication::instance()))
            return 1;
        // After a refusal nothing may have been executed and the application must not be asked to
        // end.
        return backend.executions.isEmpty() && terminations == 0 ? 0 : 2;
    });
    EXPECT_EQ(result, 0);
}

TEST(Relaunch, ProgramStartsAgainAfterItsFirstInstanceEnded)
{
    QTemporaryDir dir;
    const QString log = dir.filePath("log");
    qputenv("ZUNO_RELAUNCH_PROBE_LOG", QFile::encodeName(log));
    // Returns when the first instance has ended; the second start happens outside this call, so
    // its line in the log has to be waited for.
    ASSERT_EQ(QProcess::execute(ZUNO_RELAUNCH_PROBE, {}), 0);
    qunsetenv("ZUNO_RELAUNCH_PROBE_LOG");
    QStringList lines;
    zuno::testing::waitUntil(
        [&] {
            // Each poll reads the whole log again, so lines holds the latest state: with one line
            // the wait goes on, with two it ends, and after 20 seconds the size check below fails.
            QFile file(log);
            if (file.open(QIODevice::ReadOnly))
                lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
            return lines.size() >= 2;
        },
        std::chrono::seconds(20));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_NE(lines[0], lines[1]) << "the second start has a process of its own";
}
