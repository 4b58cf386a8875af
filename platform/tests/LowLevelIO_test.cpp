#include "platform/LowLevelIO.h"
#include "testing/Unprivileged.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zuno::platform;

namespace {

struct OwnerAndModeOnDisk {
    uint owner = 0;
    uint permissions = 0;
};

OwnerAndModeOnDisk ownerAndModeOnDisk(const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return {uint(-1), 0};
    return {uint(st.st_uid), uint(st.st_mode & 07777)};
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

    setFolderOwnerAndMode(link, std::nullopt, std::nullopt, 0755);
    setFolderOwnerAndMode(file, std::nullopt, std::nullopt, 0755);
    EXPECT_EQ(ownerAndModeOnDisk(folder).permissions, 0700u);
    EXPECT_EQ(ownerAndModeOnDisk(file).permissions, 0600u);
    setFolderOwnerAndMode(folder, std::nullopt, std::nullopt, 0751);
    EXPECT_EQ(ownerAndModeOnDisk(folder).permissions, 0751u);
}

TEST(LowLevelIO, AnOwnerChangeRefusedStillLeavesTheModeSet)
{
    ZUNO_SKIP_UNLESS_ROOT("makes the folder as another user");
    QTemporaryDir dir;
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
    EXPECT_EQ(ownerAndModeOnDisk(folder).owner, uint(zuno::testing::UnprivilegedId))
        << "only root may give a folder away";
    EXPECT_EQ(ownerAndModeOnDisk(folder).permissions, 0751u);
}
