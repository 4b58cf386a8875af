// An elevated process (root acting for another user) writes that user's own files as the
// user: it makes no root-owned folders in the user's home and never makes a home that is
// missing.

#include "platform/AppendLog.h"
#include "platform/PathMap.h"
#include "platform/PreferenceStore.h"
#include "platform/ProcessRights.h"
#include "testing/Unprivileged.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

using namespace zuno::platform;

namespace {

bool canOpenRootsOwnFile()
{
    const int fd = ::open("/etc/shadow", O_RDONLY | O_CLOEXEC);
    if (fd >= 0)
        ::close(fd);
    return fd >= 0;
}

} // namespace

TEST(UserFileAccess, AnElevatedProcessTouchesTheUsersFilesAsTheUserAndMakesNoMissingHome)
{
    ZUNO_SKIP_UNLESS_ROOT("acting for another user");
    // nobody's home folder is one that does not exist.
    const QString home = QFile::decodeName(::getpwuid(zuno::testing::UnprivilegedId)->pw_dir);
    if (QFileInfo::exists(home))
        GTEST_SKIP() << home.toStdString() << " exists here";
    const int result = zuno::testing::runElevatedFor(zuno::testing::UnprivilegedId, [&] {
        if (!runningElevated() || !canOpenRootsOwnFile())
            return 1;
        {
            const UserFileAccess asUser(home + QStringLiteral("/.config/zuno/x.plist"));
            if (canOpenRootsOwnFile())
                return 2;
        }
        {
            const UserFileAccess elsewhere(QStringLiteral("/etc/zuno/x.plist"));
            if (!canOpenRootsOwnFile())
                return 3;
        }
        if (!canOpenRootsOwnFile())
            return 4;
        PreferenceStore preferences(QStringLiteral("com.zunosoftware.test"));
        preferences.setValue(QStringLiteral("key"), 1);
        if (preferences.synchronize())
            return 5;
        AppendLog log{AppendLog::Options()};
        if (log.open(mapPath(QStringLiteral("~/Library/Logs/ZUNO/x.log"))))
            return 6;
        return QFileInfo::exists(home) ? 7 : 0;
    });
    const bool made = QFileInfo::exists(home);
    if (made)
        QDir(home).removeRecursively();
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(made) << "the elevated process made " << home.toStdString();
}
