/*
 * Runs the file operations on real files under a temporary root and reads the results back from
 * disk: tree copies, moves, listings, removal, globbing, exclusive creation and mode changes. The
 * fixture turns relative names into paths below that root and reports contents and mode bits.
 * Failures are checked by the errno value in the error object as well as by the false or empty
 * result. Much of it concerns symbolic links, which are to be copied, listed, removed or refused
 * as links, without touching what they point at. One test mounts a file system and needs root;
 * another races a second thread against the call.
 */
#include "platform/FileSystem.h"
#include "testing/FailingFileSystem.h"
#include "testing/TempRoot.h"
#include "testing/Unprivileged.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

using namespace zuno::platform;
using zuno::ZUNOError;

namespace {

class FileSystemTest : public zuno::testing::TempRootTest {
protected:
    QString path(const QString &relative) const { return root.path() + QLatin1Char('/') + relative; }
    QByteArray read(const QString &relative) const
    {
        // The marker keeps a file that can't be opened apart from an empty one, which reads as an
        // empty array.
        QFile file(path(relative));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    uint mode(const QString &relative) const
    {
        struct stat st {};
        // lstat looks at the item itself, so a link gives its own bits and not its target's. 07777
        // keeps the setuid, setgid and sticky bits too; a missing item gives 0.
        return ::lstat(QFile::encodeName(path(relative)).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
    }
};

} // namespace

TEST_F(FileSystemTest, DittoCopyMergesReplacesAndKeepsModes)
{
    root.writeFile("src/a.txt", "new a");
    root.writeFile("src/ro/inner.txt", "inner");
    QFile::link("a.txt", path("src/alias"));
    ::chmod(QFile::encodeName(path("src/ro")).constData(), 0555);
    root.writeFile("dst/a.txt", "old a");
    root.writeFile("dst/kept.txt", "kept");
    root.writeFile("outside.txt", "outside");
    // A link already stands where the copied one goes. Copying through it would change
    // outside.txt, which is checked below.
    QFile::link(path("outside.txt"), path("dst/alias"));

    ZUNOError error;
    ASSERT_TRUE(copyItemTree(path("src"), path("dst"), &error)) << error.localizedDescription().toStdString();
    EXPECT_EQ(read("dst/a.txt"), "new a");
    EXPECT_EQ(read("dst/kept.txt"), "kept");
    EXPECT_EQ(read("dst/ro/inner.txt"), "inner") << "a read-only folder still takes its contents";
    // The folder ends up without write permission although inner.txt had to be made in it, so for
    // an ordinary user the mode can only be set after the contents.
    EXPECT_EQ(mode("dst/ro"), 0555u);
    EXPECT_EQ(QFileInfo(path("dst/alias")).symLinkTarget(), path("dst/a.txt"))
        << "the link in the way is replaced";
    EXPECT_EQ(read("outside.txt"), "outside") << "never written through a link";

    // A single file is copied to the exact name given, and the folder dst/ro2, which did not
    // exist, is made on the way.
    ASSERT_TRUE(copyItemTree(path("src/a.txt"), path("dst/ro2/b.txt"), &error));
    EXPECT_EQ(read("dst/ro2/b.txt"), "new a");

    // tree/sub is a folder while in-the-way/sub is a file: folders merge with folders, but a
    // folder does not replace a file.
    root.writeFile("in-the-way/sub", "file where a folder goes");
    root.writeFile("tree/sub/x", "x");
    EXPECT_FALSE(copyItemTree(path("tree"), path("in-the-way"), &error));
    EXPECT_EQ(error.code(), EEXIST);
    EXPECT_FALSE(copyItemTree(path("missing"), path("dst"), &error));
    EXPECT_EQ(error.code(), ENOENT);
    EXPECT_FALSE(copyItemTree(path("tree"), path("tree/sub/copy"), &error)) << "never into itself";
    EXPECT_EQ(error.code(), EINVAL);
    // The refusal has to come before anything is copied: a copy that had begun would have left
    // tree/sub/copy/sub behind.
    EXPECT_FALSE(QFileInfo::exists(path("tree/sub/copy/sub")));
    ::chmod(QFile::encodeName(path("src/ro")).constData(), 0755);
    ::chmod(QFile::encodeName(path("dst/ro")).constData(), 0755);
}

TEST_F(FileSystemTest, MovesNeverReplaceAndListingsStayInside)
{
    root.writeFile("one", "1");
    root.writeFile("two", "2");
    ZUNOError error;
    // A plain rename() would silently replace "two", so the destination's existence has to be
    // reported as an error.
    EXPECT_FALSE(moveItem(path("one"), path("two"), &error));
    EXPECT_EQ(error.code(), EEXIST);
    EXPECT_EQ(read("two"), "2");
    EXPECT_TRUE(moveItem(path("one"), path("three"), &error));
    EXPECT_EQ(read("three"), "1");

    root.writeFile("f/a/b", "b");
    root.writeFile("g/hidden", "h");
    QFile::link(path("g"), path("f/link"));
    const auto paths = subpathsOfDirectory(path("f"), &error);
    ASSERT_TRUE(paths.has_value());
    // Paths are relative to the listed folder. The link is named but not entered, or "link/hidden"
    // would be here too. The sets leave the order open.
    EXPECT_EQ(QSet<QString>(paths->begin(), paths->end()), QSet<QString>({"a", "a/b", "link"}));
    EXPECT_FALSE(subpathsOfDirectory(path("three"), &error).has_value());
    EXPECT_EQ(error.code(), ENOTDIR);

    EXPECT_TRUE(removeItem(path("f"), &error));
    // Removing the tree took away the link f/link and left the folder it pointed to alone.
    EXPECT_EQ(read("g/hidden"), "h");
    EXPECT_FALSE(removeItem(path("f"), &error));
    // The message is the path, a colon and the system's text for the code; here the path is the
    // one passed in, as the whole tree is gone.
    EXPECT_EQ(error.localizedDescription(), path("f") + ": " + QString::fromLocal8Bit(std::strerror(ENOENT)));
}

// A move to another file system copies, then removes the original: a copy that file system did
// not keep (its close failed, as NFS's does on a full disk) fails the move, goes, and leaves the
// original as it was.
TEST_F(FileSystemTest, AMoveWhoseCopyWasNotKeptFailsAndKeepsTheOriginal)
{
    ZUNO_SKIP_UNLESS_ROOT("mounts a file system");
    const zuno::testing::FailingFileSystem disk(path("disk"), {.closeError = ENOSPC});
    // A root that may not mount, as in some containers, skips the test instead of failing it.
    if (!disk.failure().isEmpty())
        GTEST_SKIP() << disk.failure().toStdString();
    const QByteArray chapter(64 * 1024, 'c');
    root.writeFile("book/chapter", chapter);
    const QString moved = disk.path() + "/book";
    ZUNOError error;
    EXPECT_FALSE(moveItem(path("book"), moved, &error));
    EXPECT_EQ(error.code(), ENOSPC);
    // The error names the file whose close failed inside the new copy, not the folder that was
    // being moved.
    EXPECT_EQ(error.localizedDescription(), posixError(ENOSPC, moved + "/chapter").localizedDescription());
    // Compared inside EXPECT_TRUE, so a mismatch prints the note and not two arrays of 64 KiB.
    EXPECT_TRUE(read("book/chapter") == chapter) << "the original stays as it was";
    EXPECT_FALSE(QFileInfo::exists(moved));
}

TEST_F(FileSystemTest, GlobMatchesOnlyWhatExists)
{
    root.writeFile("p/a.pkg", "");
    root.writeFile("p/b.pkg", "");
    // Lists are compared in order, so the matches have to come sorted by name.
    EXPECT_EQ(globPaths(path("p/*.pkg")), QStringList({path("p/a.pkg"), path("p/b.pkg")}));
    // A path without wildcards is looked up too: it comes back when it exists and gives an empty
    // list when it doesn't.
    EXPECT_EQ(globPaths(path("p/a.pkg")), QStringList({path("p/a.pkg")}));
    EXPECT_TRUE(globPaths(path("p/c.pkg")).isEmpty());
    EXPECT_TRUE(globPaths(path("p/*.dmg")).isEmpty());
    EXPECT_TRUE(hasGlobCharacter("a[1]"));
    EXPECT_TRUE(hasGlobCharacter("a?"));
    EXPECT_FALSE(hasGlobCharacter("plain-name.pkg"));
}

TEST_F(FileSystemTest, NewFilesGetTheirModeAndNeverTakeAnExistingPlace)
{
    ZUNOError error;
    // With this umask a plain open() would turn 0755 into 0700. The umask belongs to the whole
    // process, so it is put back before an assertion can leave the test.
    const mode_t previousMask = ::umask(077);
    UniqueDescriptor created = createNewFile(path("new"), 0755, &error);
    ::umask(previousMask);
    ASSERT_TRUE(created.isOpen()) << error.localizedDescription().toStdString();
    EXPECT_TRUE(writeFully(created.get(), "written"));
    created.reset();
    EXPECT_EQ(mode("new"), 0755u) << "the mode as given, not as the umask leaves it";
    EXPECT_EQ(read("new"), "written");

    root.writeFile("target", "untouched");
    QFile::link(path("target"), path("link"));
    // Opening this with O_CREAT alone would follow the link and make "nowhere"; the name counts as
    // taken although its target is missing.
    QFile::link(path("nowhere"), path("dangling"));
    QDir().mkpath(path("folder"));
    const struct {
        const char *name;
        int code;
    } cases[] = {{"new", EEXIST},
                 {"link", EEXIST},
                 {"dangling", EEXIST},
                 {"folder", EEXIST},
                 {"missing/file", ENOENT}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh error each round, so that the EEXIST of one case can't pass for the result of
        // the next.
        error = ZUNOError();
        EXPECT_FALSE(createNewFile(path(c.name), 0600, &error).isOpen());
        EXPECT_EQ(error.domain(), NSPOSIXErrorDomain);
        EXPECT_EQ(error.code(), c.code);
        EXPECT_TRUE(error.localizedDescription().startsWith(path(c.name) + ": "));
    }
    EXPECT_EQ(read("new"), "written");
    EXPECT_EQ(read("target"), "untouched");
    EXPECT_FALSE(QFileInfo::exists(path("nowhere"))) << "nothing made at a link's target";
}

TEST_F(FileSystemTest, AModeChangeNeverReachesWhatALinkSwappedIntoTheItemsPlacePointsAt)
{
    // The item's place holds in turn a file of its own and a link to a file that must stay
    // 0600, as a user swaps them under a root process that sets the item's mode.
    namespace fs = std::filesystem;
    root.writeFile("secret", "root only");
    // Owner read and write is 0600, the value the loop and the last check look for.
    ASSERT_TRUE(QFile::setPermissions(path("secret"), QFile::ReadOwner | QFile::WriteOwner));
    root.writeFile("item", "the user's");
    const fs::path item = path("item").toStdString();
    std::atomic<bool> stop = false;
    std::thread swapper([&] {
        std::error_code ignored;
        const fs::path link = path("link").toStdString();
        const fs::path file = path("file").toStdString();
        // Each replacement is made under a side name and renamed over the item. rename() swaps in
        // one step, so the item's place is never empty and the mode change always meets either a
        // file or a link.
        while (!stop) {
            fs::create_symlink(path("secret").toStdString(), link, ignored);
            fs::rename(link, item, ignored);
            std::ofstream{file};
            fs::rename(file, item, ignored);
        }
    });
    // Bounded by rounds; a mode that reached the secret ends it at once.
    for (int round = 0; round < 20000 && mode("secret") == 0600; ++round)
        setAttributesOfItem({{NSFilePosixPermissions, 0644}}, path("item"));
    // The thread uses this function's locals by reference, and destroying a joinable std::thread
    // ends the process, so it is stopped and joined before anything here goes out of scope.
    stop = true;
    swapper.join();
    EXPECT_EQ(mode("secret"), 0600u);
}
