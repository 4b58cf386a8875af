#include "core/ZUNOAdminFileManager.h"
#include "core/tests/FileManagerTest.h"
#include "platform/PropertyList.h"
#include "platform/Trace.h"
#include "platform/UserDatabase.h"
#include "testing/FakePrivilegeBackend.h"
#include "testing/Unprivileged.h"

#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

using namespace zuno::core;
using zuno::core::tests::FileManagerTest;
using zuno::testing::FakePrivilegeBackend;

namespace {

struct OwnerAndMode {
    uint uid = 0;
    uint mode = 0;
};

OwnerAndMode ownerAndModeOf(const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return {uint(-1), 0};
    return {st.st_uid, st.st_mode & 07777};
}

class AdminManagerTest : public FileManagerTest {
protected:
    AdminManagerTest()
    {
        root.writeFile("A/x.pkg", "x");
        root.writeFile("A/y.pkg", "y");
        QDir().mkpath(path("B"));
    }

    // A temporary file of the manager's that is still there.
    bool temporaryFileLeft() const { return leftovers().filter("zunotempfile.").size() > 0; }
};

// The backend runs tools for real, as the test's own user.
class FakeBackendTest : public AdminManagerTest {
protected:
    FakePrivilegeBackend backend;
    ZUNOAdminFileManager manager;
};

} // namespace

TEST_F(AdminManagerTest, WrongCredentialsRunNoToolAndGiveTheOperationsTitle)
{
    // Root is never asked for credentials, so this runs as another user: root's child drops to
    // one, a user's runs as it is. The child reports each mismatch on standard error and
    // answers how many there were.
    ::chmod(QFile::encodeName(root.path()).constData(), 0755);
    ::chmod(QFile::encodeName(tmp).constData(), 0777);
    const auto asAnotherUserThanRoot =
        ::geteuid() == 0 ? zuno::testing::runUnprivileged : zuno::testing::runInChild;
    const int mismatches = asAnotherUserThanRoot([this] {
        zuno::platform::setTraceEnabled(false);
        FakePrivilegeBackend backend;
        backend.acquireStatus = zuno::platform::errAuthorizationDenied;
        ZUNOAdminFileManager manager;
        manager.setUsername("bob");
        manager.setPassword("wrong");
        const QString target = path("B/t");
        const struct {
            const char *title;
            std::function<bool()> operation;
        } cases[] = {
            {"Failed to create file as admin user",
             [&] { return manager.createFileAtPathContents(target, "d"); }},
            {"Failed to create directory as admin user",
             [&] { return manager.createDirectoryAtPath(target); }},
            {"Failed to remove file as admin user", [&] { return manager.removeItemAtPath(target); }},
            {"Failed to move file as admin user",
             [&] { return manager.moveItemAtPath(target, target + "2"); }},
            {"Failed to list directory contents as admin user",
             [&] { return manager.contentsOfDirectoryAtPath(path("B")).has_value(); }},
            {"Failed to copy file", [&] { return manager.copyItemAtPath(path("A/x.pkg"), target); }},
            {"Failed to copy file as admin user",
             [&] { return manager.cpItemAtPath(path("A/x.pkg"), target); }},
            {"Failed to write string to file as admin user",
             [&] { return manager.writeString("s", target); }},
            {"Failed to write dictionary to file as admin user",
             [&] {
                 return manager.writeDictionary({{"k", 1}}, target);
             }},
            {"Unable to set permissions on file as admin user",
             [&] { return manager.setPermissions(ZUNOFileAttributes(0644), target); }},
            {"Unable to set recursive permissions on file as admin user",
             [&] { return manager.setRecursivePermissions(ZUNOFileAttributes(0644), target); }},
            {"Unable to set ownership on file as admin user",
             [&] { return manager.setPermissions(ZUNOFileAttributes(0, "root"), target); }},
            {"Unable to set recursive ownership on file as admin user",
             [&] {
                 return manager.setRecursivePermissions(ZUNOFileAttributes(0, QString(), "wheel"), target);
             }},
        };
        int failures = 0;
        const auto report = [&](const char *title, const QString &what) {
            std::fprintf(stderr, "%s: %s\n", title, what.toUtf8().constData());
            ++failures;
        };
        for (const auto &c : cases) {
            if (c.operation())
                report(c.title, "succeeded");
            if (manager.lastErrorTitle() != c.title)
                report(c.title, "title " + manager.lastErrorTitle());
            if (!manager.lastErrorMessage().endsWith("[Unable to authenticate user: 'bob']"))
                report(c.title, "message " + manager.lastErrorMessage());
        }
        if (!backend.executions.isEmpty())
            report("executions", backend.executions.first().join(' '));
        if (backend.requests.size() != int(std::size(cases)))
            report("requests", QString::number(backend.requests.size()));
        if (temporaryFileLeft())
            report("temporary files", leftovers().join(' '));
        return std::min(failures, 200);
    });
    EXPECT_EQ(mismatches, 0) << "see the lines above";
}

TEST_F(FakeBackendTest, EachOperationRunsItsToolWithTheseArguments)
{
    const struct {
        const char *name;
        std::function<bool()> operation;
        QString tool;
        QStringList args;
    } cases[] = {
        {"remove", [&] { return manager.removeItemAtPath(path("B")); }, "/bin/rm", {"-r", "--", path("B")}},
        {"move",
         [&] { return manager.moveItemAtPath(path("A"), path("C")); },
         "/bin/mv",
         {"--", path("A"), path("C")}},
        {"make a folder",
         [&] { return manager.createDirectoryAtPath(path("D")); },
         "/bin/mkdir",
         {"-p", "--", path("D")}},
        {"copy a folder's contents",
         [&] { return manager.copyItemAtPath(path("A/*"), path("B")); },
         "/usr/bin/ditto",
         {"-rsrcFork", "--", path("A"), path("B")}},
        {"copy with cp",
         [&] { return manager.cpItemAtPath(path("A/*"), path("B")); },
         "/bin/cp",
         {"-pPR", "--", path("A/x.pkg"), path("A/y.pkg"), path("B")}},
        {"one item's mode",
         [&] { return manager.setPermissions(ZUNOFileAttributes(0640), path("B")); },
         "/bin/chmod",
         {"640", "--", path("B")}},
        {"one item's owner",
         [&] { return manager.setPermissions(ZUNOFileAttributes(0, "jane"), path("B")); },
         "/usr/sbin/chown",
         {"jane:", "--", path("B")}},
        {"recursive mode",
         [&] { return manager.setRecursivePermissions(ZUNOFileAttributes(0755), path("B")); },
         "/bin/chmod",
         {"-R", "755", "--", path("B")}},
        {"recursive owner",
         [&] {
             return manager.setRecursivePermissions(ZUNOFileAttributes(0755, "System", "admin"), path("B"));
         },
         "/usr/sbin/chown",
         {"-R", "root:sudo", "--", path("B")}},
    };
    for (const auto &c : cases) {
        const auto &tool = fakeTool(c.tool);
        const qsizetype executions = backend.executions.size();
        EXPECT_TRUE(c.operation()) << c.name << ": " << manager.lastErrorMessage().toStdString();
        EXPECT_EQ(tool.recordedArguments(), c.args) << c.name;
        EXPECT_GT(backend.executions.size(), executions) << c.name << " ran without the privilege backend";
    }
}

TEST_F(FakeBackendTest, AFolderIsMadeThenGivenItsModeAndOwner)
{
    const auto &mkdir = fakeTool("/bin/mkdir");
    const auto &chmod = fakeTool("/bin/chmod");
    const auto &chown = fakeTool("/usr/sbin/chown");
    EXPECT_TRUE(manager.createDirectoryAtPath(path("D"), ZUNOFileAttributes(0750, "System")));
    EXPECT_EQ(mkdir.recordedArguments(), QStringList({"-p", "--", path("D")}));
    EXPECT_EQ(chmod.recordedArguments(), QStringList({"750", "--", path("D")}));
    EXPECT_EQ(chown.recordedArguments(), QStringList({"root:", "--", path("D")}));

    const auto &cp = fakeTool("/bin/cp");
    EXPECT_TRUE(manager.setRecursivePermissions(ZUNOFileAttributes(), path("D")));
    EXPECT_FALSE(manager.cpItemAtPath(path("A/*.dmg"), path("B")));
    EXPECT_EQ(manager.lastErrorTitle(), "Failed to copy file as admin user");
    EXPECT_FALSE(cp.ran());
}

TEST_F(FakeBackendTest, ListingIsWhatLsPrints)
{
    const auto &ls = fakeTool("/bin/ls", "a\nb c\n");
    EXPECT_EQ(manager.contentsOfDirectoryAtPath(path("B")), QStringList({"a", "b c"}));
    EXPECT_EQ(ls.recordedArguments(), QStringList({"--", path("B")}));
    fakeTool("/bin/ls");
    EXPECT_EQ(manager.contentsOfDirectoryAtPath(path("B")), QStringList()) << "an empty folder has no names";
}

TEST_F(FakeBackendTest, AToolThatComplainsOnStandardErrorHasFailed)
{
    fakeTool("/bin/rm", "", "rm: cannot remove 'x': Permission denied\n");
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(manager.removeItemAtPath(path("B")));
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(manager.lastErrorTitle(), "Failed to remove file as admin user");
    EXPECT_EQ(manager.lastErrorMessage(), "Failed to remove file as admin user /bin/rm -r -- " + path("B") +
                                              " " + path("B") +
                                              " [rm: cannot remove 'x': Permission denied]");
}

TEST_F(FakeBackendTest, WritesGoThroughATemporaryFileMovedIntoPlace)
{
    const auto &mv = fakeTool("/bin/mv");
    const auto &chown = fakeTool("/usr/sbin/chown");
    const auto &chmod = fakeTool("/bin/chmod");
    EXPECT_TRUE(manager.writeString("text", path("B/t")));
    const QStringList moved = mv.recordedArguments();
    ASSERT_EQ(moved.size(), 3);
    EXPECT_EQ(moved[0], "--");
    EXPECT_TRUE(moved[1].startsWith(tmp + "/zunotempfile.")) << moved[1].toStdString();
    EXPECT_EQ(moved[2], path("B/t"));
    EXPECT_EQ(chmod.recordedArguments(), QStringList({"644", "--", path("B/t")}));
    EXPECT_EQ(chown.recordedArguments(), QStringList({"root:", "--", path("B/t")}));

    EXPECT_TRUE(
        manager.createFileAtPathContents(path("B/u"), "d", ZUNOFileAttributes(0600, "jane", "staff")));
    EXPECT_EQ(chmod.recordedArguments(), QStringList({"600", "--", path("B/u")}));
    EXPECT_EQ(chown.recordedArguments(), QStringList({"jane:staff", "--", path("B/u")}));
}

TEST_F(FakeBackendTest, AFailedMoveRemovesTheTemporaryFile)
{
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(manager.writeString("text", path("none/t")));
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(manager.lastErrorTitle(), "Failed to write string to file as admin user");
    EXPECT_TRUE(manager.lastErrorMessage().startsWith("Failed to write string to file as admin user " +
                                                      path("none/t") + " [/bin/mv: cannot move"))
        << manager.lastErrorMessage().toStdString();
    EXPECT_FALSE(temporaryFileLeft()) << leftovers().join(' ').toStdString();
}

TEST_F(AdminManagerTest, AsRootAWriteEndsOwnedByRootWithItsMode)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: the privileged tools run through the system's backend";
    ZUNOAdminFileManager manager;
    ASSERT_TRUE(manager.writeString("root's", path("B/root.txt")))
        << manager.lastErrorMessage().toStdString();
    EXPECT_EQ(ownerAndModeOf(path("B/root.txt")).uid, 0u);
    EXPECT_EQ(ownerAndModeOf(path("B/root.txt")).mode, 0644u);

    const QString nobody = zuno::platform::userNameForUid(zuno::testing::UnprivilegedId);
    ASSERT_FALSE(nobody.isNull());
    ASSERT_TRUE(manager.createFileAtPathContents(path("B/nobody.txt"), "n", ZUNOFileAttributes(0640, nobody)))
        << manager.lastErrorMessage().toStdString();
    EXPECT_EQ(ownerAndModeOf(path("B/nobody.txt")).uid, uint(zuno::testing::UnprivilegedId));
    EXPECT_EQ(ownerAndModeOf(path("B/nobody.txt")).mode, 0640u);

    ASSERT_TRUE(manager.writeDictionary({{"Key", "value"}}, path("B/d.plist")));
    EXPECT_EQ(zuno::platform::readPropertyList(path("B/d.plist")).toMap().value("Key"), "value");
    EXPECT_FALSE(temporaryFileLeft()) << leftovers().join(' ').toStdString();

    EXPECT_EQ(manager.contentsOfDirectoryAtPath(path("B")),
              QStringList({"d.plist", "nobody.txt", "root.txt"}));
    ASSERT_TRUE(manager.removeItemAtPath(path("B")));
    EXPECT_FALSE(QFileInfo::exists(path("B")));
}
