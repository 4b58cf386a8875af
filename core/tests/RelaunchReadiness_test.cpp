// The relaunch waits for the helper's word before the application ends, survives an in-place
// update of the executable, and hands the relaunched program live standard streams.

#include "core/Relauncher.h"
#include "platform/AppInfo.h"
#include "testing/ManualClock.h"
#include "testing/Unprivileged.h"
#include "testing/Wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zuno;
using namespace zuno::core;
using zuno::testing::waitUntil;

namespace {

constexpr QFileDevice::Permissions kOpenToAll = QFileDevice::Permissions(0x7777);

QStringList logLines(const QString &log)
{
    QFile file(log);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Runs the probe with its log in a folder of the test's own; the lines it logged once it
// started a second time (or after ten seconds).
class ProbeRun : public ::testing::Test {
protected:
    void SetUp() override { QFile::setPermissions(dir.path(), kOpenToAll); }
    void TearDown() override
    {
        for (const char *name :
             {"ZUNO_RELAUNCH_PROBE_LOG", "ZUNO_RELAUNCH_PROBE_REPLACEMENT", "ZUNO_RELAUNCH_PROBE_AS_ROOT"})
            qunsetenv(name);
    }

    QStringList secondStart()
    {
        waitUntil([this] { return logLines(log).size() >= 2 && logLines(log).last().contains(' '); },
                  std::chrono::seconds(10));
        // The second start writes its whole line at once after its output; give it that time.
        waitUntil([this] { return logLines(log).value(1).count(QLatin1Char(' ')) >= 3; },
                  std::chrono::seconds(2));
        return logLines(log);
    }

    QTemporaryDir dir;
    QString log = dir.filePath(QStringLiteral("log"));
};

} // namespace

TEST(RelaunchReadiness, ARefusingHelperAnswersNoAndTheApplicationKeepsRunning)
{
    QTemporaryDir bundle;
    QTemporaryDir scratch;
    QFile helper(bundle.filePath(QStringLiteral("relauncher")));
    ASSERT_TRUE(helper.open(QIODevice::WriteOnly));
    helper.write("#!/bin/sh\necho 'relauncher: bad executable or process id' >&2\nexit 2\n");
    helper.close();
    helper.setPermissions(QFileDevice::Permissions(0x7755));
    qputenv("TMPDIR", QFile::encodeName(scratch.path()));
    const QString original = platform::AppInfo::instance().bundlePath();
    platform::AppInfo::instance().setBundlePath(bundle.path());
    zuno::testing::ManualClock clock;
    int terminations = 0;
    Relauncher::setTerminateHandler([&terminations](QCoreApplication &) { ++terminations; });

    ::testing::internal::CaptureStderr();
    const bool relaunched = Relauncher::zunoRelaunch(*QCoreApplication::instance());
    ::testing::internal::GetCapturedStderr();

    Relauncher::setTerminateHandler([](QCoreApplication &app) { app.quit(); });
    platform::AppInfo::instance().setBundlePath(original);
    qunsetenv("TMPDIR");
    EXPECT_FALSE(relaunched);
    EXPECT_EQ(terminations, 0);
    EXPECT_EQ(clock.monotonicMs(), 0) << "no pause before an end that does not come";
    EXPECT_TRUE(QDir(scratch.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty())
        << "the helper's copy is removed";
}

TEST_F(ProbeRun, AProgramUpdatedInPlaceStartsAgain)
{
    // The probe and its helper in a bundle of their own, with the update beside them.
    const QString probe = dir.filePath(QStringLiteral("probe"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZUNO_RELAUNCH_PROBE), probe));
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZUNO_RELAUNCH_PROBE), probe + QStringLiteral(".new")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZUNO_RELAUNCHER), dir.filePath(QStringLiteral("relauncher"))));
    qputenv("ZUNO_RELAUNCH_PROBE_LOG", QFile::encodeName(log));
    qputenv("ZUNO_RELAUNCH_PROBE_REPLACEMENT", QFile::encodeName(probe + QStringLiteral(".new")));
    ASSERT_EQ(QProcess::execute(probe, {}), 0);
    const QStringList lines = secondStart();
    ASSERT_EQ(lines.size(), 2) << lines.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("stdout ok")));
}

TEST_F(ProbeRun, AProgramRelaunchedAsRootHasLiveStandardStreams)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "runs the probe as another user; needs root";
    const zuno::testing::ProgramsForOtherUsers programs({ZUNO_RELAUNCH_PROBE, ZUNO_RELAUNCHER});
    if (!programs.failure().isEmpty())
        GTEST_SKIP() << programs.failure().toStdString();
    qputenv("ZUNO_RELAUNCH_PROBE_LOG", QFile::encodeName(log));
    qputenv("ZUNO_RELAUNCH_PROBE_AS_ROOT", "1");
    // Not root, so the relaunch goes through the (test kit's) privilege backend and its stream.
    const QByteArray command = QFile::encodeName(programs.path(ZUNO_RELAUNCH_PROBE)) + " > /dev/null";
    const int result = zuno::testing::runUnprivileged([&] {
        programs.setEnvironment();
        const int status = std::system(command.constData());
        return WIFEXITED(status) ? WEXITSTATUS(status) : 9;
    });
    ASSERT_EQ(result, 0);
    const QStringList lines = secondStart();
    ASSERT_EQ(lines.size(), 2) << lines.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("stdout ok"))) << lines[1].toStdString();
}
