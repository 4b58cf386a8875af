#include "platform/FileSystem.h"
#include "platform/OutputFile.h"
#include "testing/FailingFileSystem.h"
#include "testing/TempRoot.h"
#include "testing/Unprivileged.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace zuno::platform;
using zuno::ZUNOError;
using zuno::testing::modeOf;
using zuno::testing::readFile;
using Creation = OutputFile::Creation;

namespace {

QStringList namesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// content as "file" of what disk serves, written past it.
bool writeBeside(const zuno::testing::FailingFileSystem &disk, const QByteArray &content)
{
    QFile file(disk.files() + QStringLiteral("/file"));
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

} // namespace

TEST(OutputFile, WhatIsClosedWholeStaysAndWhatIsNotGoes)
{
    const zuno::testing::ScopedTempRoot root;
    const QString path = root.makePath(QStringLiteral("out/file"));
    const struct {
        const char *what;
        Creation creation;
        QByteArray before; // null: nothing at the path
        bool closed;       // else discarded
        QByteArray after;  // null: nothing at the path
    } cases[] = {
        {"a new file closed", Creation::New, QByteArray(), true, "written"},
        {"a new file discarded", Creation::New, QByteArray(), false, QByteArray()},
        {"a resumed file closed", Creation::Append, "kept ", true, "kept written"},
        {"a resumed file discarded, its part with it", Creation::Append, "kept ", false, QByteArray()},
        {"a replacement closed", Creation::Replace, "old", true, "written"},
        {"a replacement discarded", Creation::Replace, "old", false, "old"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(path);
        if (!c.before.isNull())
            root.writeFile(QStringLiteral("out/file"), c.before);
        {
            OutputFile file;
            ZUNOError error;
            ASSERT_TRUE(file.open(path, c.creation, 0640, &error))
                << error.localizedDescription().toStdString();
            ASSERT_TRUE(file.write("written", &error)) << error.localizedDescription().toStdString();
            if (c.creation == Creation::Replace) {
                EXPECT_EQ(readFile(path), c.before) << "the path keeps what it held until the close";
            }
            if (c.closed) {
                EXPECT_TRUE(file.close(&error)) << error.localizedDescription().toStdString();
            }
        }
        EXPECT_EQ(QFile::exists(path), !c.after.isNull());
        EXPECT_EQ(readFile(path), c.after);
        if (c.closed && c.creation != Creation::Append) {
            EXPECT_EQ(modeOf(path), 0640u);
        }
        EXPECT_EQ(namesIn(root.path() + QStringLiteral("/out")),
                  c.after.isNull() ? QStringList() : QStringList{"file"})
            << "nothing beside it";
    }
}

// The file is removed by its identity: another item put at its name meanwhile stays.
TEST(OutputFile, ARemovalReachesOnlyTheFileItOpened)
{
    const zuno::testing::ScopedTempRoot root;
    const QString path = root.makePath(QStringLiteral("file"));
    OutputFile file;
    ASSERT_TRUE(file.open(path, Creation::New, 0644));
    ASSERT_TRUE(QFile::rename(path, root.makePath(QStringLiteral("moved"))));
    root.writeFile(QStringLiteral("file"), "another's");
    file.discard();
    EXPECT_EQ(readFile(path), "another's");
}

// A file system that takes every write and says only at the close or the sync that it did not
// keep them (NFS with the server's disk full): the file goes, a resumed file's earlier part with
// it, a replacement leaves the path as it was, and the failure names the file and the reason.
TEST(OutputFile, AFileWhoseCloseOrSyncFailsIsGoneAndTheFailureSaysWhy)
{
    ZUNO_SKIP_UNLESS_ROOT("mounts a file system");
    const zuno::testing::ScopedTempRoot root;
    using Options = zuno::testing::FailingFileSystem::Options;
    const struct {
        const char *what;
        Options options;
        Creation creation;
        QByteArray before; // null: nothing at the path
        int failure;       // 0: the file is kept whole
    } cases[] = {
        {"a new file whose close fails", {.closeError = ENOSPC}, Creation::New, QByteArray(), ENOSPC},
        {"a resumed file whose close fails", {.closeError = EIO}, Creation::Append, "kept ", EIO},
        {"a replacement whose sync fails", {.syncError = EIO}, Creation::Replace, "old", EIO},
        {"a new file, whose sync would fail, is never synced",
         {.syncError = EIO},
         Creation::New,
         QByteArray(),
         0},
    };
    int index = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const zuno::testing::FailingFileSystem disk(root.makePath(QStringLiteral("disk%1").arg(index++)),
                                                    c.options);
        if (!disk.failure().isEmpty())
            GTEST_SKIP() << disk.failure().toStdString();
        const QString path = disk.path() + QStringLiteral("/file");
        if (!c.before.isNull()) {
            ASSERT_TRUE(writeBeside(disk, c.before));
        }
        OutputFile file;
        ZUNOError error;
        ASSERT_TRUE(file.open(path, c.creation, 0644, &error)) << error.localizedDescription().toStdString();
        ASSERT_TRUE(file.write(QByteArray(100 * 1024, 'x'), &error)) << "the file system takes every write";
        if (c.failure == 0) {
            EXPECT_TRUE(file.close(&error)) << error.localizedDescription().toStdString();
            EXPECT_EQ(readFile(path), QByteArray(100 * 1024, 'x'));
            continue;
        }
        ASSERT_FALSE(file.close(&error));
        EXPECT_EQ(error.domain(), NSPOSIXErrorDomain);
        EXPECT_EQ(error.code(), c.failure);
        EXPECT_EQ(error.localizedDescription(), posixError(c.failure, path).localizedDescription());
        const bool replacing = c.creation == Creation::Replace;
        EXPECT_EQ(namesIn(disk.files()), replacing ? QStringList{"file"} : QStringList());
        EXPECT_EQ(readFile(path), replacing ? c.before : QByteArray());
    }
}
