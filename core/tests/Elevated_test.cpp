// An elevated process (here: root acting for uid 65534) takes nothing from its caller's
// environment: not the home folder, the root prefix, the temporary folder or the variables
// its children would see, and it writes no log through a planted link.

#include "core/ZUNOLogFile.h"
#include "platform/ChildProcess.h"
#include "platform/LowLevelIO.h"
#include "platform/PathMap.h"
#include "platform/ProcessRights.h"
#include "testing/Descriptors.h"
#include "testing/Unprivileged.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

using namespace zuno;
using platform::ChildProcess;

// Plants a link to a file, points HOME, XDG_STATE_HOME, TMPDIR and the two ZUNO variables at
// folders of the caller's choice, then asks the platform code for its paths while elevated. The
// lambda answers with a number, a different one for each failed check and 0 when all hold, so the
// single comparison after it tells which check failed. The link and the expected home folder are
// made before the variables change, and the target is read back at the end.
TEST(ElevatedProcess, TakesNothingFromItsCallersEnvironment)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act for another user";
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("target"));
    const QString link = dir.filePath(QStringLiteral("planted.log"));
    {
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("untouched\n");
    }
    ASSERT_TRUE(QFile::link(target, link));
    const QString nobodysHome = QFile::decodeName(::getpwuid(zuno::testing::UnprivilegedId)->pw_dir);

    const int result = zuno::testing::runElevatedFor(zuno::testing::UnprivilegedId, [&] {
        qputenv("HOME", "/tmp/chosen-by-the-caller");
        qputenv("XDG_STATE_HOME", "/tmp/chosen-by-the-caller");
        qputenv("ZUNO_ROOT", QFile::encodeName(dir.path()));
        qputenv("ZUNO_LIBEXEC_DIR", QFile::encodeName(dir.path()));
        qputenv("TMPDIR", QFile::encodeName(dir.path()));
        if (!platform::runningElevated())
            return 1;
        // The expected path starts at the home folder from the user database, so a result below
        // /tmp/chosen-by-the-caller would mean that HOME or XDG_STATE_HOME was followed.
        if (platform::mapPath(QStringLiteral("~/Library/Logs/x.log")) !=
            nobodysHome + QStringLiteral("/.local/state/zuno/x.log"))
            return 2;
        if (!platform::rootPrefix().isEmpty())
            return 3;
        if (platform::temporaryFolder() != QStringLiteral("/tmp"))
            return 4;
        core::ZUNOLogFile log(link);
        if (log.io() >= 0)
            return 5;
        ChildProcess child;
        if (!child.start(QStringLiteral("/usr/bin/env"), {}, QString()))
            return 8;
        const QByteArray environment = zuno::testing::standardOutputOf(child);
        if (environment.contains("ZUNO_ROOT=") || environment.contains("ZUNO_LIBEXEC_DIR="))
            return 6;
        // The newlines on both sides match a whole line of env's output, so a PATH with further
        // folders before or after these fails.
        if (!environment.contains("\nPATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin\n"))
            return 7;
        return 0;
    });
    EXPECT_EQ(result, 0);
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "untouched\n");
}
