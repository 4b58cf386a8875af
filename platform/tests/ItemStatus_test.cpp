/*
 * Checks status, listing, link and open helpers against a temporary folder holding known kinds of
 * items. SetUp builds the folder with raw system calls and sets fixed permissions and times, which
 * gives the tests exact values to expect. Paths go in as bytes, not text, so that a name outside
 * any text encoding survives. Where a call should fail, errno is zeroed beforehand and read right
 * after.
 */
#include "platform/ItemStatus.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zuno::platform;

namespace {

// A folder holding one item of each kind, one of them under a name that is no valid text.
class ItemStatusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        base = QFile::encodeName(dir.path()) + '/';
        QFile file(QFile::decodeName(at("file")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("three");
        file.close();
        // Set explicitly, because the mode a file gets when it is created depends on the umask.
        ASSERT_EQ(::chmod(at("file"), 0640), 0);
        // The access time comes first, then the modification time. They are set after the write,
        // which would otherwise replace the modification time.
        const timespec times[2] = {{1000, 5}, {1234567890, 123456789}};
        ASSERT_EQ(::utimensat(AT_FDCWD, at("file"), times, 0), 0);
        ASSERT_EQ(::link(at("file"), at(kOddName)), 0);
        ASSERT_EQ(::mkdir(at("folder"), 0750), 0);
        // Link targets are stored as given and resolved from the folder holding the link, so a
        // target that does not exist is no obstacle.
        ASSERT_EQ(::symlink("folder", at("to-folder")), 0);
        ASSERT_EQ(::symlink("file", at("to-file")), 0);
        ASSERT_EQ(::symlink("missing", at("dangling")), 0);
        ASSERT_EQ(::mkfifo(at("fifo"), 0600), 0);
    }

    const char *at(const QByteArray &name)
    {
        held = base + name;
        return held.constData();
    }
    QByteArray path(const QByteArray &name) const { return base + name; }

    // The bytes ff and fe never occur in UTF-8, so a trip through QString would not bring this
    // name back.
    static inline const QByteArray kOddName = QByteArray("odd-\xff\xfe-name");
    QTemporaryDir dir;
    QByteArray base;
    QByteArray held;
};

} // namespace

TEST_F(ItemStatusTest, ListsEveryNameByteForByteWithoutTheDotEntries)
{
    auto names = folderEntryNames(base);
    ASSERT_TRUE(names);
    // A folder is read in no fixed order, so both sides are compared in byte order.
    std::sort(names->begin(), names->end());
    const QList<QByteArray> expected{"dangling", "fifo", "file", "folder", kOddName, "to-file", "to-folder"};
    EXPECT_EQ(*names, expected);
    errno = 0;
    // A folder that cannot be read gives no list at all, which differs from an empty list.
    EXPECT_FALSE(folderEntryNames(path("missing")));
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(ItemStatusTest, DescribesEachKindOfItemAndFollowsLinksOnlyWhenAsked)
{
    struct Case {
        QByteArray name;
        ItemStatus::Type own;     // itemStatus
        ItemStatus::Type through; // itemStatusThroughLinks
    };
    const Case cases[] = {
        {"file", ItemStatus::Regular, ItemStatus::Regular},
        {kOddName, ItemStatus::Regular, ItemStatus::Regular},
        {"folder", ItemStatus::Directory, ItemStatus::Directory},
        {"to-folder", ItemStatus::SymbolicLink, ItemStatus::Directory},
        {"to-file", ItemStatus::SymbolicLink, ItemStatus::Regular},
        {"fifo", ItemStatus::Fifo, ItemStatus::Fifo},
    };
    for (const Case &c : cases) {
        const auto own = itemStatus(path(c.name));
        const auto through = itemStatusThroughLinks(path(c.name));
        ASSERT_TRUE(own && through) << c.name.toStdString();
        EXPECT_TRUE(own->is(c.own)) << c.name.toStdString() << std::oct << " mode " << own->mode;
        EXPECT_TRUE(through->is(c.through)) << c.name.toStdString() << std::oct << " mode " << through->mode;
    }
    // The link itself exists, so its own status is found; only following it fails.
    errno = 0;
    EXPECT_TRUE(itemStatus(path("dangling")));
    EXPECT_FALSE(itemStatusThroughLinks(path("dangling")));
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(ItemStatusTest, KeepsWhatTheFileSystemRecords)
{
    const auto status = itemStatus(path(kOddName));
    ASSERT_TRUE(status);
    struct stat st {};
    ASSERT_EQ(::lstat(at("file"), &st), 0);
    EXPECT_EQ(status->mode, quint32(S_IFREG | 0640));
    EXPECT_EQ(status->size, 5);
    EXPECT_EQ(status->linkCount, 2u) << "the file has a second name";
    EXPECT_EQ(status->owner, st.st_uid);
    EXPECT_EQ(status->group, st.st_gid);
    EXPECT_EQ(status->device, quint64(st.st_dev));
    EXPECT_EQ(status->inode, quint64(st.st_ino));
    EXPECT_EQ(status->accessTime.seconds, 1000);
    EXPECT_EQ(status->accessTime.nanoseconds, 5);
    EXPECT_EQ(status->modificationTime.seconds, 1234567890);
    EXPECT_EQ(status->modificationTime.nanoseconds, 123456789);
    // The change time cannot be set by a program, so it is compared with what lstat reports.
    EXPECT_EQ(status->changeTime.seconds, qint64(st.st_ctim.tv_sec));
}

TEST_F(ItemStatusTest, ReadsLinkTargetsAndOpensThroughALinkOnlyWhenAllowed)
{
    EXPECT_EQ(linkTarget(path("to-folder")), QByteArray("folder"));
    errno = 0;
    EXPECT_FALSE(linkTarget(path("file")));
    EXPECT_EQ(errno, EINVAL);

    // Sixteen zeroed bytes leave a terminator after the five that are read, so the buffer can be
    // compared as a string.
    char buffer[16] = {};
    const UniqueDescriptor followed = openForReading(path("to-file"));
    ASSERT_TRUE(followed.isOpen());
    EXPECT_EQ(readSome(followed.get(), buffer, sizeof buffer), 5);
    EXPECT_EQ(QByteArray(buffer), "three");
    errno = 0;
    // Refusing links concerns the last part of the path: a link there gives ELOOP, while a regular
    // file still opens.
    EXPECT_FALSE(openForReading(path("to-file"), false).isOpen());
    EXPECT_EQ(errno, ELOOP);
    EXPECT_TRUE(openForReading(path(kOddName), false).isOpen());
}
