#include "platform/FileSystem.h"
#include "platform/OutputFile.h"
#include "testing/FailingFileSystem.h"
#include "testing/TempRoot.h"
#include "testing/Unprivileged.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zuno::platform;
using zuno::ZUNOError;
using zuno::testing::modeOf;
using zuno::testing::readFile;
using Creation = OutputFile::Creation;

namespace {

QStringList namesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                                  QDir::Name);
}

// The names in folder that are not in before.
QStringList namesAdded(const QString &folder, const QStringList &before)
{
    QStringList added = namesIn(folder);
    added.removeIf([&](const QString &name) { return before.contains(name); });
    return added;
}

// content as "file" of what disk serves, written past it.
bool writeBeside(const QString &files, const QByteArray &content)
{
    QFile file(files + QStringLiteral("/file"));
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

std::string messageOf(const ZUNOError &error)
{
    return error.localizedDescription().toStdString();
}

} // namespace

// Until its close, a new file or a replacement has no name that another process could open (or
// a hidden private one, where the file system makes no file without a name): the path holds
// what it held before.
TEST(OutputFile, WhatIsClosedWholeStaysAndWhatIsNotGoes)
{
    const zuno::testing::ScopedTempRoot root;
    const QString path = root.makePath(QStringLiteral("out/file"));
    const QString folder = root.path() + QStringLiteral("/out");
    const struct {
        const char *what;
        Creation creation;
        QByteArray before; // null: nothing at the path
        bool closed;       // else discarded
        QByteArray after;  // null: nothing at the path
        uint modeAfter;    // of a file closed; 0: not looked at
    } cases[] = {
        {"a new file closed", Creation::New, QByteArray(), true, "written", 0640},
        {"a new file discarded", Creation::New, QByteArray(), false, QByteArray(), 0},
        {"a resumed file closed", Creation::Append, "kept ", true, "kept written", 0},
        {"a resumed file discarded, its part with it", Creation::Append, "kept ", false, QByteArray(), 0},
        {"a replacement closed", Creation::Replace, "old", true, "written", 0640},
        {"a replacement discarded", Creation::Replace, "old", false, "old", 0},
        {"a rewrite closed, with the earlier file's mode", Creation::Rewrite, "old", true, "written", 0604},
        {"a rewrite of nothing closed, with the mode given", Creation::Rewrite, QByteArray(), true, "written",
         0640},
        {"a rewrite discarded", Creation::Rewrite, "old", false, "old", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(path);
        if (!c.before.isNull()) {
            root.writeFile(QStringLiteral("out/file"), c.before);
            ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
        }
        {
            OutputFile file;
            ZUNOError error;
            ASSERT_TRUE(file.open(path, c.creation, 0640, &error)) << messageOf(error);
            ASSERT_TRUE(file.write("written", &error)) << messageOf(error);
            if (c.creation != Creation::Append) {
                EXPECT_EQ(readFile(path), c.before) << "the path keeps what it held until the close";
                for (const QString &name : namesAdded(folder, {QStringLiteral("file")})) {
                    EXPECT_TRUE(name.startsWith(QLatin1Char('.'))) << name.toStdString();
                }
            }
            if (c.closed) {
                EXPECT_TRUE(file.close(&error)) << messageOf(error);
            }
        }
        EXPECT_EQ(QFile::exists(path), !c.after.isNull());
        EXPECT_EQ(readFile(path), c.after);
        if (c.modeAfter != 0) {
            EXPECT_EQ(modeOf(path), c.modeAfter);
        }
        EXPECT_EQ(namesIn(folder), c.after.isNull() ? QStringList() : QStringList{"file"})
            << "nothing beside it";
    }
}

// A part made whole takes the download's name in one step; the name keeps what it held until
// then.
TEST(OutputFile, APartClosedOverItsTargetReplacesIt)
{
    const zuno::testing::ScopedTempRoot root;
    const QString part = root.writeFile(QStringLiteral("book.part"), "first half, ");
    const QString target = root.writeFile(QStringLiteral("book"), "the earlier book");
    OutputFile file;
    ZUNOError error;
    ASSERT_TRUE(file.open(part, Creation::Append, 0644, &error)) << messageOf(error);
    ASSERT_TRUE(file.write("second half", &error)) << messageOf(error);
    EXPECT_EQ(readFile(target), "the earlier book");
    ASSERT_TRUE(file.closeOver(target, &error)) << messageOf(error);
    EXPECT_EQ(readFile(target), "first half, second half");
    EXPECT_EQ(namesIn(root.path()), QStringList{"book"});
}

// The file is removed by its identity: an item put at its name meanwhile stays, and a new file
// never takes a name that another took meanwhile.
TEST(OutputFile, AnItemPutAtItsNameMeanwhileStays)
{
    const zuno::testing::ScopedTempRoot root;
    const QString path = root.makePath(QStringLiteral("file"));
    const QString moved = root.makePath(QStringLiteral("moved"));
    const struct {
        const char *what;
        Creation creation;
        bool closed; // else discarded
        int failure; // of the close; 0 for a discard
    } cases[] = {
        {"a resumed part, moved away before it is discarded", Creation::Append, false, 0},
        {"a new file whose path another took before its close", Creation::New, true, EEXIST},
        {"a replacement whose path another took before it is discarded", Creation::Replace, false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(path);
        QFile::remove(moved);
        OutputFile file;
        ASSERT_TRUE(file.open(path, c.creation, 0644));
        ASSERT_TRUE(file.write("mine"));
        if (c.creation == Creation::Append) {
            ASSERT_TRUE(QFile::rename(path, moved));
        }
        root.writeFile(QStringLiteral("file"), "another's");
        ZUNOError error;
        if (c.closed) {
            EXPECT_FALSE(file.close(&error));
            EXPECT_EQ(error.code(), c.failure);
            EXPECT_EQ(error.localizedDescription(), posixError(c.failure, path).localizedDescription());
        } else {
            file.discard();
        }
        EXPECT_EQ(readFile(path), "another's");
        const QStringList left =
            c.creation == Creation::Append ? QStringList{"file", "moved"} : QStringList{"file"};
        EXPECT_EQ(namesIn(root.path()), left);
    }
}

// The same as the failure is cleaned up: the failing file system puts another file at the name
// of the file whose sync or close it fails, just before it answers.
TEST(OutputFile, AnItemPutAtItsNameWhileAFailureIsCleanedUpStays)
{
    ZUNO_SKIP_UNLESS_ROOT("mounts a file system");
    const zuno::testing::ScopedTempRoot root;
    int index = 0;
    for (const Creation creation : {Creation::Append, Creation::New, Creation::Replace}) {
        SCOPED_TRACE(int(creation));
        const zuno::testing::FailingFileSystem disk(
            root.makePath(QStringLiteral("disk%1").arg(index++)),
            {.closeError = EIO, .syncError = EIO, .swapOnFailure = true});
        if (!disk.failure().isEmpty())
            GTEST_SKIP() << disk.failure().toStdString();
        OutputFile file;
        ZUNOError error;
        ASSERT_TRUE(file.open(disk.path() + QStringLiteral("/file"), creation, 0644, &error))
            << messageOf(error);
        ASSERT_TRUE(file.write("mine", &error)) << messageOf(error);
        EXPECT_FALSE(file.close(&error));
        EXPECT_EQ(error.code(), EIO);
        // The name the failure was told for: the path, or the private name of a new file.
        const QStringList names = namesIn(disk.files());
        const auto swapped = std::find_if(names.cbegin(), names.cend(), [&](const QString &name) {
            return readFile(disk.files() + QLatin1Char('/') + name) == "another's";
        });
        ASSERT_NE(swapped, names.cend()) << names.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(names.contains(*swapped + QStringLiteral(".moved")))
            << names.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(names.size(), 2) << names.join(QLatin1Char(' ')).toStdString();
    }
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
        bool synced;
        QByteArray before; // null: nothing at the path
        int failure;       // 0: the file is kept whole
    } cases[] = {
        {"a new file whose sync fails", {.syncError = EIO}, Creation::New, true, QByteArray(), EIO},
        {"a copy's new file, not synced, whose close fails",
         {.closeError = ENOSPC},
         Creation::New,
         false,
         QByteArray(),
         ENOSPC},
        {"a copy's new file, not synced, whose sync would fail",
         {.syncError = EIO},
         Creation::New,
         false,
         QByteArray(),
         0},
        {"a resumed file whose close fails", {.closeError = EIO}, Creation::Append, true, "kept ", EIO},
        {"a replacement whose sync fails", {.syncError = EIO}, Creation::Replace, true, "old", EIO},
        {"a rewrite whose sync fails", {.syncError = ENOSPC}, Creation::Rewrite, true, "old", ENOSPC},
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
            ASSERT_TRUE(writeBeside(disk.files(), c.before));
        }
        OutputFile file;
        file.setSynced(c.synced);
        ZUNOError error;
        ASSERT_TRUE(file.open(path, c.creation, 0644, &error)) << messageOf(error);
        ASSERT_TRUE(file.write(QByteArray(100 * 1024, 'x'), &error)) << "the file system takes every write";
        if (c.failure == 0) {
            EXPECT_TRUE(file.close(&error)) << messageOf(error);
            EXPECT_EQ(readFile(path), QByteArray(100 * 1024, 'x'));
            continue;
        }
        ASSERT_FALSE(file.close(&error));
        EXPECT_EQ(error.domain(), NSPOSIXErrorDomain);
        EXPECT_EQ(error.code(), c.failure);
        EXPECT_EQ(error.localizedDescription(), posixError(c.failure, path).localizedDescription());
        const bool replacing = c.creation == Creation::Replace || c.creation == Creation::Rewrite;
        EXPECT_EQ(namesIn(disk.files()), replacing ? QStringList{"file"} : QStringList());
        EXPECT_EQ(readFile(path), replacing ? c.before : QByteArray());
    }
}

// A full disk refuses a write; the failing file system fails the sync or the close: either way
// nothing of the new file is left, and what the path held before stays unless it was the part appended to.
TEST(OutputFile, ADiskThatKeepsNothingLeavesThePathAsItWas)
{
    ZUNO_SKIP_UNLESS_ROOT("mounts file systems");
    const zuno::testing::ScopedTempRoot root;
    const zuno::testing::DisksThatKeepNothing disks(root.path());
    QString skipped;
    for (const auto &disk : disks.disks()) {
        if (!disk.unavailable.isEmpty()) {
            skipped = disk.unavailable;
            continue;
        }
        for (const Creation creation :
             {Creation::New, Creation::Append, Creation::Replace, Creation::Rewrite}) {
            SCOPED_TRACE(std::string(disk.what) + ", creation " + std::to_string(int(creation)));
            QFile::remove(disk.files + QStringLiteral("/file"));
            const bool before = creation != Creation::New;
            if (before) {
                ASSERT_TRUE(writeBeside(disk.files, "before"));
            }
            const QString path = disk.folder + QStringLiteral("/file");
            OutputFile file;
            ZUNOError error;
            ASSERT_TRUE(file.open(path, creation, 0644, &error)) << messageOf(error);
            EXPECT_FALSE(file.write(QByteArray(1024 * 1024, 'x'), &error) && file.close(&error));
            EXPECT_EQ(error.code(), ENOSPC) << messageOf(error);
            EXPECT_EQ(error.localizedDescription(), posixError(ENOSPC, path).localizedDescription());
            const bool kept = before && creation != Creation::Append;
            EXPECT_EQ(namesIn(disk.files), kept ? QStringList{"file"} : QStringList());
            EXPECT_EQ(readFile(path), kept ? QByteArray("before") : QByteArray());
        }
    }
    if (!skipped.isEmpty())
        GTEST_SKIP() << skipped.toStdString();
}

// No download is a link, a pipe or a folder: a part to append to is a regular file of its own.
TEST(OutputFile, AppendRefusesALinkAndWhatIsNoRegularFile)
{
    const zuno::testing::ScopedTempRoot root;
    const QString target = root.writeFile(QStringLiteral("target"), "not a download");
    const QString link = root.makePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(target, link));
    const QString dangling = root.makePath(QStringLiteral("dangling"));
    ASSERT_TRUE(QFile::link(root.makePath(QStringLiteral("nothing")), dangling));
    const QString pipe = root.makePath(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);
    const QString folder = root.makePath(QStringLiteral("folder"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const struct {
        QString path;
        int failure;
    } cases[] = {
        {link, ELOOP},
        {dangling, ELOOP},
        {pipe, ENXIO}, // no reader: refused at once rather than waited for
        {folder, EISDIR},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        OutputFile file;
        ZUNOError error;
        EXPECT_FALSE(file.open(c.path, Creation::Append, 0644, &error));
        EXPECT_EQ(error.code(), c.failure) << messageOf(error);
    }
    // A pipe with a reader opens, and is refused as no regular file.
    const int reader = ::open(QFile::encodeName(pipe).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    OutputFile file;
    ZUNOError error;
    EXPECT_FALSE(file.open(pipe, Creation::Append, 0644, &error));
    EXPECT_EQ(error.code(), EINVAL) << messageOf(error);
    ::close(reader);
    EXPECT_EQ(readFile(target), "not a download");
    EXPECT_FALSE(QFile::exists(root.makePath(QStringLiteral("nothing"))));
}

// A write that takes nothing and says no error is asked again for ever unless it counts as one.
TEST(OutputFile, AWriteThatTakesNothingFailsAndTheFileGoes)
{
    ZUNO_SKIP_UNLESS_ROOT("mounts a file system");
    const zuno::testing::ScopedTempRoot root;
    const zuno::testing::FailingFileSystem disk(root.makePath(QStringLiteral("disk")),
                                                {.writeNothing = true});
    if (!disk.failure().isEmpty())
        GTEST_SKIP() << disk.failure().toStdString();
    const QString path = disk.path() + QStringLiteral("/file");
    OutputFile file;
    ZUNOError error;
    ASSERT_TRUE(file.open(path, Creation::Replace, 0644, &error)) << messageOf(error);
    EXPECT_FALSE(file.write("anything", &error));
    EXPECT_EQ(error.code(), EIO) << messageOf(error);
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(namesIn(disk.files()), QStringList());
}
