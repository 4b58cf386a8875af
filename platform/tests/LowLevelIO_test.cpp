/*
 * Checks on disk what makeFolder and setFolderOwnerAndMode do to a folder's permission bits and
 * owner. Each test works in a temporary folder of its own and reads the outcome back from the
 * item's status, as setFolderOwnerAndMode is called for its effect alone. The second test needs
 * root, because it has an ordinary user make a folder and then ask for an owner that this user may
 * not set.
 */
#include "platform/ItemStatus.h"
#include "platform/LowLevelIO.h"
#include "testing/Unprivileged.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zuno::platform;

namespace {

// The permission bits of the item at path itself; 0 when nothing is there.
uint permissionsOnDisk(const QString &path)
{
    const auto status = itemStatus(QFile::encodeName(path));
    // The mask drops the file type and keeps the special bits along with the nine permission bits,
    // so a stray sticky bit would fail a comparison with 0700.
    return status ? status->mode & 07777 : 0;
}

} // namespace

TEST(LowLevelIO, FolderOwnerAndModeNeverGoThroughALinkNorToAFile)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("folder"));
    const QString link = dir.filePath(QStringLiteral("link"));
    const QString file = dir.filePath(QStringLiteral("file"));
    ASSERT_TRUE(makeFolder(folder, 0700));
    EXPECT_FALSE(makeFolder(folder, 0700)) << "the folder is there already";
    ASSERT_TRUE(QFile::link(folder, link));
    QFile(file).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner));

    // Neither item has the mode 0755 yet, so a call that took effect would show in the checks
    // below.
    setFolderOwnerAndMode(link, std::nullopt, std::nullopt, 0755);
    setFolderOwnerAndMode(file, std::nullopt, std::nullopt, 0755);
    EXPECT_EQ(permissionsOnDisk(folder), 0700u);
    EXPECT_EQ(permissionsOnDisk(file), 0600u);
    // The same call on the folder itself works, so the two above were refused for the kind of
    // item.
    setFolderOwnerAndMode(folder, std::nullopt, std::nullopt, 0751);
    EXPECT_EQ(permissionsOnDisk(folder), 0751u);
}

TEST(LowLevelIO, AnOwnerChangeRefusedStillLeavesTheModeSet)
{
    ZUNO_SKIP_UNLESS_ROOT("makes the folder as another user");
    QTemporaryDir dir;
    // Root owns this folder; the bits for others let the unprivileged user make an entry in it.
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                      QFile::ReadOther | QFile::WriteOther |
                                                      QFile::ExeOther));
    const QString folder = dir.filePath(QStringLiteral("folder"));
    const int status = zuno::testing::runUnprivileged([&] {
        if (!makeFolder(folder, 0700))
            return 1;
        setFolderOwnerAndMode(folder, 0u, 0u, 0751);
        return 0;
    });
    ASSERT_EQ(status, 0);
    const auto onDisk = itemStatus(QFile::encodeName(folder));
    ASSERT_TRUE(onDisk);
    EXPECT_EQ(onDisk->owner, uint(zuno::testing::UnprivilegedId)) << "only root may give a folder away";
    EXPECT_EQ(permissionsOnDisk(folder), 0751u);
}
