/*
 * Checks the file operations of ZUNOFileManager together with the error state they leave behind.
 * Copies and ownership changes go through command line tools, which many tests replace with fakes
 * that record their arguments, while other tests let the real work happen on disk. A failing call
 * generally leaves up to three things on the manager, a title, a message and an error, and the
 * tests pin down which of them each kind of failure sets. That state lives in the manager until a
 * later call replaces or clears it, so it has to be read right after the failure.
 */
#include "core/ZUNOFileManager.h"
#include "core/tests/FileManagerTest.h"
#include "platform/FileSystem.h"
#include "platform/Localized.h"
#include "platform/PropertyList.h"
#include "testing/Wait.h"

#include <QFile>
#include <QFileInfo>
#include <QPoint>
#include <QProcess>
#include <QSet>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zuno::core;
using zuno::ZUNOError;
using zuno::core::tests::FileManagerTest;

namespace {

// lstat reads a link itself and not its target. The mask keeps the nine permissions and the three
// special bits above them. A failed lookup gives 0, which none of the expected modes in these
// tests equals, so a missing item fails the comparison.
uint modeOf(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The system's own text is used because the wording of an error number depends on the C library
// and the locale.
QString posixReason(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// Lays out a small tree: folder A with two packages and a plain file, an empty folder B as
// destination, and a link to one of the packages. GoogleTest builds a new fixture for each test,
// so neither the files nor the manager's error state pass from one test to the next.
class PlainManagerTest : public FileManagerTest {
protected:
    PlainManagerTest()
    {
        root.writeFile("A/x.pkg", "x");
        root.writeFile("A/y.pkg", "y");
        root.writeFile("A/readme", "r");
        QDir().mkpath(path("B"));
        QFile::link(path("A/x.pkg"), path("link"));
    }

    ZUNOFileManager manager;
};

} // namespace

TEST_F(PlainManagerTest, MessageCarriesTitleDescriptionAndReason)
{
    ::testing::internal::CaptureStderr();
    manager.assignErrorStringWithDescription("Unable to delete file", "/x");
    // The brackets hold the reason of the last error. They are written even when there is none,
    // which gives the "[]" seen here.
    EXPECT_EQ(manager.lastErrorMessage(), "Unable to delete file /x []");
    EXPECT_NE(::testing::internal::GetCapturedStderr().find(" --> Unable to delete file /x []"),
              std::string::npos);

    const struct {
        const char *name;
        // With a title alone, " - " takes the place of the description. The reason in brackets is
        // the error's description, or its failure reason when the description is empty.
        ZUNOError error;
        const char *message;
    } cases[] = {
        {"description", ZUNOError::withMessage("d", 1, "gone"), "T - [gone]"},
        {"failure reason when the description is empty",
         ZUNOError("d", 1,
                   {{zuno::NSLocalizedDescriptionKey, ""}, {zuno::NSLocalizedFailureReasonErrorKey, "why"}}),
         "T - [why]"},
    };
    // The using-declaration makes setLastError callable from the test, so an error can be planted
    // without making a real operation fail.
    struct Exposed : ZUNOFileManager {
        using ZUNOFileManager::setLastError;
    } exposed;
    for (const auto &c : cases) {
        // The error has to be set first, because assignErrorString takes the reason from it while
        // building the message.
        exposed.setLastError(c.error);
        ::testing::internal::CaptureStderr();
        exposed.assignErrorString("T");
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(exposed.lastErrorMessage(), c.message) << c.name;
    }

    ::testing::internal::CaptureStderr();
    exposed.assignErrorStringCommand("Failed to copy file", "/bin/cp", {"-R", "a b"}, "from a to c");
    ::testing::internal::GetCapturedStderr();
    // Arguments are joined with plain spaces and not quoted, so "a b" cannot be told from two
    // arguments. The reason "why" is still the one planted by the last case of the loop.
    EXPECT_EQ(exposed.lastErrorMessage(), "Failed to copy file /bin/cp -R a b from a to c [why]");
    // The made error replaces the planted one: the title becomes its description, and the complete
    // message becomes its failure reason.
    exposed.makeErrorFromLastErrorTitleAndMessage();
    EXPECT_EQ(exposed.error().domain(), "ZUNOSoftware");
    EXPECT_EQ(exposed.error().code(), 1000);
    EXPECT_EQ(exposed.error().localizedDescription(), "Failed to copy file");
    EXPECT_EQ(exposed.error().failureReason(), exposed.lastErrorMessage());
    exposed.clearLastError();
    EXPECT_TRUE(exposed.error().isNull());
    EXPECT_TRUE(exposed.lastErrorTitle().isNull());
    EXPECT_TRUE(exposed.lastErrorMessage().isNull());

    zuno::platform::setLocalizedTable({{"Unable to delete file", "Suppression impossible"}});
    ::testing::internal::CaptureStderr();
    exposed.assignErrorString("Unable to delete file");
    ::testing::internal::GetCapturedStderr();
    // The translation table is set through a free function and outlives the manager, so it is
    // emptied again before the checks; otherwise later tests would see translated titles.
    zuno::platform::setLocalizedTable({});
    EXPECT_EQ(exposed.lastErrorTitle(), "Suppression impossible");
    EXPECT_EQ(exposed.lastErrorMessage(), "Suppression impossible - []");
}

TEST_F(PlainManagerTest, CopiesRunDittoOrCpWithTheseArguments)
{
    // A link to a folder is needed to show that it is copied as a link with cp, and not opened and
    // copied as a folder.
    QFile::link(path("A"), path("linkedFolder"));
    root.writeFile("A/odd[1].pkg", "o");
    // Read as a pattern, "odd[1].pkg" matches this file and not the one that really bears that
    // name. It is here to catch a copy that expands an existing name.
    root.writeFile("A/odd1.pkg", "not me");
    const struct {
        const char *name;
        QString from, to;
        QString tool;
        QStringList args; // of the last run
        // A pattern starts the tool once for each match, and the fake keeps the arguments of the
        // last run. "[xy].pkg" therefore counts 2 runs and shows y.pkg, the later one in name
        // order.
        int runs;
    } cases[] = {
        {"a folder's contents",
         path("A/*"),
         path("B"),
         "/usr/bin/ditto",
         {"-rsrcFork", "--", path("A"), path("B")},
         1},
        {"a file into a folder",
         path("A/x.pkg"),
         path("B"),
         "/usr/bin/ditto",
         {"-rsrcFork", "--", path("A/x.pkg"), path("B/x.pkg")},
         1},
        {"a file to a new name",
         path("A/x.pkg"),
         path("new.pkg"),
         "/usr/bin/ditto",
         {"-rsrcFork", "--", path("A/x.pkg"), path("new.pkg")},
         1},
        {"a symbolic link",
         path("link"),
         path("B"),
         "/bin/cp",
         {"-R", "--", path("link"), path("B/link")},
         1},
        {"a linked folder",
         path("linkedFolder"),
         path("B"),
         "/bin/cp",
         {"-R", "--", path("linkedFolder"), path("B/linkedFolder")},
         1},
        {"a pattern, match by match",
         path("A/[xy].pkg"),
         path("B"),
         "/usr/bin/ditto",
         {"-rsrcFork", "--", path("A/y.pkg"), path("B/y.pkg")},
         2},
        {"a name with pattern characters, as itself",
         path("A/odd[1].pkg"),
         path("B"),
         "/usr/bin/ditto",
         {"-rsrcFork", "--", path("A/odd[1].pkg"), path("B/odd[1].pkg")},
         1},
        {"a missing plain path goes to the tool",
         path("A/none"),
         path("B"),
         "/usr/bin/ditto",
         {"-rsrcFork", "--", path("A/none"), path("B/none")},
         1},
    };
    for (const auto &c : cases) {
        // The tools are faked anew for each case, so runCount() covers this case alone and ran()
        // on the other tool cannot answer for an earlier copy.
        const auto &ditto = fakeTool("/usr/bin/ditto");
        const auto &cp = fakeTool("/bin/cp");
        EXPECT_TRUE(manager.copyItemAtPath(c.from, c.to)) << c.name;
        const auto &used = c.tool == "/bin/cp" ? cp : ditto;
        EXPECT_EQ(used.runCount(), c.runs) << c.name;
        EXPECT_EQ(used.recordedArguments(), c.args) << c.name;
        EXPECT_FALSE((c.tool == "/bin/cp" ? ditto : cp).ran()) << c.name;
    }

    const auto &cp = fakeTool("/bin/cp");
    // cpItemAtPath hands all matches to a single run with the folder last, where copyItemAtPath
    // starts a run for each. "?" stands for one character, so odd1.pkg does not match.
    EXPECT_TRUE(manager.cpItemAtPath(path("A/?.pkg"), path("B")));
    EXPECT_EQ(cp.recordedArguments(),
              QStringList({"-pPR", "--", path("A/x.pkg"), path("A/y.pkg"), path("B")}));
    EXPECT_TRUE(manager.cpItemAtPath(path("A/odd[1].pkg"), path("B")));
    EXPECT_EQ(cp.recordedArguments(), QStringList({"-pPR", "--", path("A/odd[1].pkg"), path("B")}));
}

TEST_F(PlainManagerTest, APatternThatMatchesNothingFailsWithoutRunningATool)
{
    const auto &ditto = fakeTool("/usr/bin/ditto");
    const auto &cp = fakeTool("/bin/cp");
    // Both copy functions must fail in the same way, so they share one set of checks.
    const std::function<bool()> copies[] = {
        [&] { return manager.copyItemAtPath(path("A/*.dmg"), path("B")); },
        [&] { return manager.cpItemAtPath(path("A/*.dmg"), path("B")); },
    };
    for (const auto &copy : copies) {
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(copy());
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(manager.lastErrorTitle(), "Failed to copy file");
        // No tool has run, so the message names no command, and the reason in brackets is built
        // from the pattern itself and the text for ENOENT.
        EXPECT_EQ(manager.lastErrorMessage(), "Failed to copy file from " + path("A/*.dmg") + " to " +
                                                  path("B") + " [" + path("A/*.dmg") + ": " +
                                                  posixReason(ENOENT) + "]");
        EXPECT_EQ(manager.error().domain(), "ZUNOSoftware");
    }
    EXPECT_FALSE(ditto.ran());
    EXPECT_FALSE(cp.ran());
}

TEST_F(PlainManagerTest, BlankCopyPathsFailWithoutAnError)
{
    const auto &ditto = fakeTool("/usr/bin/ditto");
    const std::pair<QString, QString> blanks[] = {{path("A/x.pkg"), ""}, {QString(), path("B")}};
    for (const auto &[from, to] : blanks) {
        // Each blank path is tried with both copy functions, since both must refuse it before any
        // tool starts.
        for (const bool plainCp : {false, true}) {
            ::testing::internal::CaptureStderr();
            EXPECT_FALSE(plainCp ? manager.cpItemAtPath(from, to) : manager.copyItemAtPath(from, to));
            const std::string traces = ::testing::internal::GetCapturedStderr();
            const QString message = "From path \"" + from + "\" or to path \"" + to + "\" is blank on copy";
            EXPECT_EQ(manager.lastErrorTitle(), "From or to path is blank on copy");
            EXPECT_EQ(manager.lastErrorMessage(), message);
            // This failure sets a title and a message but leaves the error null. A caller that
            // looks only at error() would take it for success, so the returned false is what
            // counts.
            EXPECT_TRUE(manager.error().isNull());
            EXPECT_NE(traces.find(message.toStdString()), std::string::npos);
        }
    }
    EXPECT_FALSE(ditto.ran());
}

TEST_F(PlainManagerTest, AFailedToolGivesTitleMessageAndTheMadeError)
{
    // The exit code 1 decides the failure and appears in the message; the tool's own "ditto: boom"
    // does not.
    fakeTool("/usr/bin/ditto", "", "ditto: boom\n", 1);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(manager.copyItemAtPath(path("A/x.pkg"), path("C.pkg")));
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(manager.lastErrorTitle(), "Failed to copy file");
    // The expected text holds the command with its arguments, then the two paths, then the reason.
    // Both paths go into one arg() call, which fills in the repeated %1 and %2 and does not search
    // the inserted paths for further markers.
    EXPECT_EQ(manager.lastErrorMessage(),
              QString("Failed to copy file /usr/bin/ditto -rsrcFork -- %1 %2 from %1 to %2 "
                      "[Command failed with error code (1): '/usr/bin/ditto']")
                  .arg(path("A/x.pkg"), path("C.pkg")));
    EXPECT_EQ(manager.error().domain(), "ZUNOSoftware");
    EXPECT_EQ(manager.error().code(), 1000);
    EXPECT_EQ(manager.error().failureReason(), manager.lastErrorMessage());

    const auto &chown = fakeTool("/usr/sbin/chown");
    // The mode is changed before the owner, so a failing chmod is enough to test the order. chown
    // is faked as well, both to record a run and to keep the real one from being called.
    fakeTool("/bin/chmod", "", "chmod: no\n", 1);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(manager.setRecursivePermissions(ZUNOFileAttributes(0755, "root"), path("A")));
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(manager.lastErrorTitle(), "Unable to set recursive permissions on file");
    EXPECT_TRUE(manager.lastErrorMessage().startsWith("Unable to set recursive permissions on file " +
                                                      path("A") + " ["));
    EXPECT_EQ(manager.error().domain(), "ZUNOSoftware");
    EXPECT_FALSE(chown.ran()) << "the owner step never runs after a failed mode step";
}

TEST_F(PlainManagerTest, RecursivePermissionsRunChmodAndChownWithTheHostsNames)
{
    const struct {
        const char *name;
        ZUNOFileAttributes attributes;
        // Account names are translated for the host: "System" and "wheel" become root, and "admin"
        // becomes sudo. A mode of 0 means no chmod, and no owner or group means no chown. A group
        // alone is passed with a leading colon, as in ":sudo".
        QStringList chmod, chown; // empty: not run
    } cases[] = {
        {"nothing to change", ZUNOFileAttributes(), {}, {}},
        {"bits, System and wheel",
         ZUNOFileAttributes(0755, "System", "wheel"),
         {"-R", "755", "--", path("A")},
         {"-R", "root:root", "--", path("A")}},
        {"System without a group", ZUNOFileAttributes(0, "System"), {}, {"-R", "root", "--", path("A")}},
        {"admin group alone",
         ZUNOFileAttributes(0, QString(), "admin"),
         {},
         {"-R", ":sudo", "--", path("A")}},
        {"bits alone", ZUNOFileAttributes(0700), {"-R", "700", "--", path("A")}, {}},
    };
    for (const auto &c : cases) {
        const auto &chmod = fakeTool("/bin/chmod");
        const auto &chown = fakeTool("/usr/sbin/chown");
        EXPECT_TRUE(manager.setRecursivePermissions(c.attributes, path("A"))) << c.name;
        EXPECT_EQ(chmod.recordedArguments(), c.chmod) << c.name;
        // A tool that was not run has an empty argument list, so the same comparison covers both
        // the run and the skipped step.
        EXPECT_EQ(chown.recordedArguments(), c.chown) << c.name;
    }
}

TEST_F(PlainManagerTest, OneItemSetsBitsThroughFileInfoThenRunsChown)
{
    const auto &chown = fakeTool("/usr/sbin/chown");
    EXPECT_TRUE(manager.setPermissions(ZUNOFileAttributes(0604), path("A/x.pkg")));
    // chmod is not faked here and the mode is read from disk, so the bits really were changed on
    // the file.
    EXPECT_EQ(modeOf(path("A/x.pkg")), 0604u);
    EXPECT_FALSE(chown.ran()) << "no owner, no group";

    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(manager.setPermissions(ZUNOFileAttributes(0644), path("missing")));
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(manager.lastErrorTitle(), "Unable to set permissions on file");
    EXPECT_TRUE(manager.lastErrorMessage().endsWith(posixReason(ENOENT) + "]"))
        << manager.lastErrorMessage().toStdString();

    // The skip comes after the checks that work for an ordinary user, so those still run without
    // root.
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a file to root needs root";
    EXPECT_TRUE(manager.setPermissions(ZUNOFileAttributes(0640, "System"), path("A/y.pkg")));
    // For one item an owner without a group is written "root:", while the recursive call writes
    // "root". To chown the trailing colon means that the group is changed too, to the owner's
    // login group.
    EXPECT_EQ(chown.recordedArguments(), QStringList({"root:", "--", path("A/y.pkg")}));
}

TEST_F(PlainManagerTest, RealCopiesFollowDittosRules)
{
    root.writeFile("src/top.txt", "top");
    root.writeFile("src/sub/inner.txt", "inner");
    QDir().mkpath(path("src/empty"));
    // The link's target is relative, so where it leads depends on the folder the link is in. That
    // lets the copy be checked for having kept the text of the link.
    QFile::link("inner.txt", path("src/sub/rel"));
    // Owner read and execute plus group read are 0400 + 0100 + 0040, the 0540 expected on the
    // copy.
    QFile::setPermissions(path("src/sub/inner.txt"), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup);
    zuno::platform::setAttributesOfItem(
        {{zuno::platform::NSFileModificationDate, QDateTime::fromSecsSinceEpoch(1234567890, Qt::UTC)}},
        path("src/top.txt"));

    // A folder copies its contents into the destination, which is made with its parents.
    ASSERT_TRUE(manager.copyItemAtPath(path("src"), path("out/deep/dst")))
        << manager.lastErrorMessage().toStdString();
    EXPECT_FALSE(QFileInfo::exists(path("out/deep/dst/src")));
    // entryList sorts by name, so the lists can be compared in order.
    EXPECT_EQ(QDir(path("out/deep/dst")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList({"empty", "sub", "top.txt"}));
    EXPECT_EQ(modeOf(path("out/deep/dst/sub/inner.txt")), 0540u);
    EXPECT_EQ(QFileInfo(path("out/deep/dst/top.txt")).lastModified().toSecsSinceEpoch(), 1234567890);
    // symLinkTarget() gives an absolute path. It leads into the copied tree only if "inner.txt"
    // was copied as written; a target resolved during the copy would lead back to src.
    EXPECT_EQ(QFileInfo(path("out/deep/dst/sub/rel")).symLinkTarget(), path("out/deep/dst/sub/inner.txt"));
    EXPECT_TRUE(QFileInfo(path("out/deep/dst/sub/rel")).isSymLink());

    // "*": the folder's contents merge into an existing folder that keeps what it had.
    root.writeFile("B/own.txt", "own");
    ASSERT_TRUE(manager.copyItemAtPath(path("src/*"), path("B")));
    EXPECT_EQ(QDir(path("B")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList({"empty", "own.txt", "sub", "top.txt"}));

    // A destination link is removed first; what it pointed at is left alone.
    QDir().mkpath(path("elsewhere"));
    QFile::link(path("elsewhere"), path("dlink"));
    // The link leads to a folder. Had it been followed, top.txt would have landed in elsewhere,
    // which is why that folder must still be empty.
    ASSERT_TRUE(manager.copyItemAtPath(path("src/top.txt"), path("dlink")));
    EXPECT_FALSE(QFileInfo(path("dlink")).isSymLink());
    EXPECT_TRUE(QDir(path("elsewhere")).isEmpty());

    ::testing::internal::CaptureStderr();
    // With no fake in place, a missing source makes the copy fail, unlike the faked case above
    // where the tool reports success.
    EXPECT_FALSE(manager.copyItemAtPath(path("src/none"), path("B")));
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(manager.lastErrorTitle(), "Failed to copy file");
}

TEST_F(PlainManagerTest, CreateRemoveMoveAndList)
{
    ASSERT_TRUE(manager.createDirectoryAtPath(path("n1/n2"), ZUNOFileAttributes(0750)));
    // The attributes apply to a parent made on the way as well as to the last folder.
    EXPECT_EQ(modeOf(path("n1")), 0750u);
    EXPECT_EQ(modeOf(path("n1/n2")), 0750u);
    // A folder that already exists counts as success, so callers need not test for it first.
    EXPECT_TRUE(manager.createDirectoryAtPath(path("n1/n2")));
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(manager.createDirectoryAtPath(path("A/x.pkg/sub")));
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(manager.lastErrorTitle(), "Unable to create directory");
    // The reason names the part of the path that stopped the work: x.pkg is a file, so nothing can
    // be created below it, and ENOTDIR is reported for x.pkg, not for sub.
    EXPECT_EQ(manager.lastErrorMessage(), "Unable to create directory " + path("A/x.pkg/sub") + " [" +
                                              path("A/x.pkg") + ": " + posixReason(ENOTDIR) + "]");

    ASSERT_TRUE(
        manager.createFileAtPathStringContents(path("n1/f.txt"), "\u00e9t\u00e9", ZUNOFileAttributes(0600)));
    QFile written(path("n1/f.txt"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("\xc3\xa9t\xc3\xa9"));
    EXPECT_EQ(modeOf(path("n1/f.txt")), 0600u);
    EXPECT_FALSE(manager.createFileAtPathContents(path("none/f"), "x"));
    // The title left by the failed createDirectoryAtPath is gone too, so a null title here does
    // not mean that nothing went wrong.
    EXPECT_TRUE(manager.lastErrorTitle().isNull()) << "creation failures carry no title";

    root.writeFile("n1/.hidden", "");
    const auto names = manager.contentsOfDirectoryAtPath(path("n1"));
    ASSERT_TRUE(names.has_value());
    // The listing includes hidden names and promises no order, so the names are compared as sets.
    EXPECT_EQ(QSet<QString>(names->begin(), names->end()), QSet<QString>({"n2", "f.txt", ".hidden"}));
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(manager.contentsOfDirectoryAtPath(path("none")).has_value());
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(manager.lastErrorTitle(), "Unable to get the contents of path");

    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(manager.moveItemAtPath(path("A/x.pkg"), path("A/y.pkg")));
    ::testing::internal::GetCapturedStderr();
    // An existing destination is refused with EEXIST and keeps its contents, whereas a plain POSIX
    // rename would replace it. The reason names the destination because that is the path in the
    // way.
    EXPECT_EQ(manager.lastErrorMessage(), "Unable to rename file from " + path("A/x.pkg") + " to " +
                                              path("A/y.pkg") + " [" + path("A/y.pkg") + ": " +
                                              posixReason(EEXIST) + "]");
    ASSERT_TRUE(manager.moveItemAtPath(path("A/x.pkg"), path("n1/moved.pkg")));
    EXPECT_TRUE(QFileInfo::exists(path("n1/moved.pkg")));

    // Removal takes a folder with its contents but never follows a link out of it.
    QFile::link(path("A"), path("n1/n2/out"));
    ASSERT_TRUE(manager.removeItemAtPath(path("n1")));
    EXPECT_FALSE(QFileInfo::exists(path("n1")));
    // x.pkg was moved into n1 and went with it, so y.pkg is the file that shows whether removal
    // went through the link into A.
    EXPECT_TRUE(QFileInfo::exists(path("A/y.pkg")));
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(manager.removeItemAtPath(path("n1")));
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(manager.lastErrorTitle(), "Unable to delete file");
}

TEST_F(PlainManagerTest, WritingTextAndPropertyLists)
{
    ASSERT_TRUE(manager.writeString("caf\u00e9", path("s.txt")));
    QFile text(path("s.txt"));
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    // Exactly these bytes are expected, with no byte order mark in front and no newline added at
    // the end.
    EXPECT_EQ(text.readAll(), QByteArray("caf\xc3\xa9"));

    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(manager.writeString("x", path("none/s.txt")));
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(manager.lastErrorTitle(), "Couldn't save data to file");
    EXPECT_TRUE(
        manager.lastErrorMessage().startsWith("Couldn't save data to file " + path("none/s.txt") + " ["));
    // Here the system's text stands in parentheses inside the bracketed reason, so the message
    // ends in ")]" and not in "]" alone.
    EXPECT_TRUE(manager.lastErrorMessage().endsWith(posixReason(ENOENT) + ")]"))
        << manager.lastErrorMessage().toStdString();

    const QVariantMap dictionary = {{"Name", "pkg"}, {"Size", 3}};
    ASSERT_TRUE(manager.writeDictionary(dictionary, path("d.plist")));
    EXPECT_EQ(zuno::platform::readPropertyList(path("d.plist")).toMap(), dictionary);

    // A dictionary that cannot be written to its path leaves an error but no title, so the caller
    // has to look at error() or at the returned value.
    EXPECT_FALSE(manager.writeDictionary(dictionary, path("none/d.plist")));
    EXPECT_TRUE(manager.lastErrorTitle().isNull()) << "a failed write carries no title";
    EXPECT_FALSE(manager.error().isNull());

    ::testing::internal::CaptureStderr();
    // QPoint is not a property list type, so this fails when the data is converted and not when it
    // is written. Unlike the failed write above it sets a title and the made error, and no file
    // may be left behind.
    EXPECT_FALSE(manager.writeDictionary({{"Point", QPoint(1, 2)}}, path("p.plist")));
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(manager.lastErrorTitle(), "Couldn't save data to plist");
    EXPECT_EQ(manager.error().domain(), "ZUNOSoftware");
    EXPECT_FALSE(QFileInfo::exists(path("p.plist")));
}

TEST_F(PlainManagerTest, QueriesReadLinksAsTheyAre)
{
    QFile::link(path("A"), path("folderLink"));
    // The target is never created. The existence query follows links and so answers no, while
    // isSymbolicLink looks at the link itself and answers yes.
    QFile::link(path("nothing"), path("dangling"));
    EXPECT_TRUE(ZUNOFileManager::fileExistsAtPath(path("link")));
    EXPECT_FALSE(ZUNOFileManager::fileExistsAtPath(path("dangling")));
    EXPECT_TRUE(ZUNOFileManager::isSymbolicLink(path("dangling")));
    EXPECT_TRUE(ZUNOFileManager::directoryExistsAtPath(path("folderLink")));
    // folderLink counts as a directory for directoryExistsAtPath but not here. Code that must not
    // leave a tree through a link needs this second query.
    EXPECT_FALSE(ZUNOFileManager::isNonSymbolicDirectory(path("folderLink")));
    EXPECT_TRUE(ZUNOFileManager::isNonSymbolicDirectory(path("A")));
    EXPECT_TRUE(ZUNOFileManager::isReadableFileAtPath(path("A/x.pkg")));
    EXPECT_TRUE(ZUNOFileManager::isWritableFileAtPath(path("A/x.pkg")));
    EXPECT_FALSE(ZUNOFileManager::fileInfoAtPath(path("nothing")).has_value());
    ASSERT_TRUE(ZUNOFileManager::fileInfoAtPath(path("A/x.pkg")).has_value());
    EXPECT_EQ(ZUNOFileManager::fileInfoAtPath(path("A/x.pkg"))->attributes().fileSize(), 1u);
    // A null path gives no value, and neither does fileInfoAtPath for a missing item, so the
    // optional has to be tested before it is dereferenced.
    EXPECT_FALSE(ZUNOFileManager::permissionsForFileAtPath(QString()).has_value());
    EXPECT_TRUE(ZUNOFileManager::permissionsForFileAtPath(path("link"))->isSymbolicLink());
    // Matches come back as full paths in name order, and a pattern without matches gives an empty
    // list, not the pattern itself.
    EXPECT_EQ(ZUNOFileManager::filesForPathPattern(path("A/*.pkg")),
              QStringList({path("A/x.pkg"), path("A/y.pkg")}));
    EXPECT_TRUE(ZUNOFileManager::filesForPathPattern(path("A/*.dmg")).isEmpty());
}

TEST_F(PlainManagerTest, TemporaryItemsAreNewAndPrivate)
{
    const QString file = ZUNOFileManager::tempFile();
    const QString folder = ZUNOFileManager::tempDirectory();
    EXPECT_TRUE(file.startsWith(tmp + "/zunotempfile.")) << file.toStdString();
    // The six X characters are replaced one for one, so the name keeps its length while its ending
    // varies.
    EXPECT_EQ(QFileInfo(file).fileName().size(), QString("zunotempfile.XXXXXX").size());
    EXPECT_TRUE(folder.startsWith(tmp + "/zunotempdir.")) << folder.toStdString();
    // The item already exists when its path is returned, open to its owner alone: 0600 for the
    // file, and 0700 for the folder, which needs the execute bit to be entered.
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_NE(ZUNOFileManager::tempFile(), file);

    // TMPDIR is read on each call, so a change takes effect at once. The folder it now names does
    // not exist and is not created: both calls trace the failure and return a null path.
    qputenv("TMPDIR", QFile::encodeName(path("missing")));
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(ZUNOFileManager::tempFile().isNull());
    EXPECT_TRUE(ZUNOFileManager::tempDirectory().isNull());
    const std::string traces = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(traces.find("Failed to create temporary rile: "), std::string::npos) << traces;
    EXPECT_NE(traces.find("Failed to create temporary directory: "), std::string::npos);
}

TEST_F(PlainManagerTest, VolumesAndTheDeviceOfTheSystemVolume)
{
    QProcess findmnt;
    // findmnt serves as an independent source for the expected device. "-n" drops the heading,
    // "-v" drops the bracketed subfolder that may follow a source, and "--mountpoint" asks for "/"
    // as a mount point itself.
    findmnt.start("findmnt", {"-n", "-v", "-o", "SOURCE", "--mountpoint", "/"});
    ASSERT_TRUE(findmnt.waitForFinished(zuno::testing::scaledMsecs(std::chrono::seconds(10))));
    // Several file systems can be mounted over one another at "/", each giving a line; the last
    // line is the one compared.
    const QString device = QString::fromUtf8(findmnt.readAllStandardOutput()).trimmed().split('\n').last();
    ASSERT_FALSE(device.isEmpty());

    EXPECT_EQ(ZUNOFileManager::systemVolume(), "/");
    EXPECT_EQ(ZUNOFileManager::deviceForVolumePath(ZUNOFileManager::systemVolume()), device);
    EXPECT_EQ(ZUNOFileManager::deviceForVolumePath("/"), device);
    EXPECT_TRUE(ZUNOFileManager::deviceForVolumePath(path("A")).isNull()) << "no mount point";

    // The list depends on the host and may be empty, in which case the loop checks nothing.
    // Whatever is listed must lie below one of the three usual mount folders, which leaves out "/"
    // itself.
    for (const QString &volume : ZUNOFileManager::allVolumes()) {
        EXPECT_TRUE(volume.startsWith("/media/") || volume.startsWith("/run/media/") ||
                    volume.startsWith("/mnt/"))
            << volume.toStdString();
    }
    // The type differs from host to host, so it only has to be present; a path that does not exist
    // gives a null string.
    EXPECT_FALSE(ZUNOFileManager::fileSystemTypeForPath(path("A")).isEmpty());
    EXPECT_TRUE(ZUNOFileManager::fileSystemTypeForPath(path("missing")).isNull());
}
