/*
 * Checks with real owners, groups and modes how the run and temporary folders are made, repaired
 * or replaced, for root and for an ordinary user. Paths are mapped below a temporary root, and the
 * fixtures need to run as root so that they can hand files to other users. What an ordinary user
 * would get is tried in a forked child that drops its privileges; the parent then inspects the
 * file system the child left behind. Links are examined as links throughout, since a folder
 * swapped for a link is one of the states under test.
 */
#include "platform/Groups.h"
#include "platform/PathMap.h"
#include "support/BASICS.h"
#include "support/PERMISSIONS.h"
#include "support/ZUNORUN.h"
#include "support/ZUNOTMP.h"
#include "testing/TempRoot.h"
#include "testing/Unprivileged.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zuno::support;
using zuno::platform::mapPath;

namespace {

// Serves as both uid and gid, and is the number in the per-user folder name "ZUNO-65534".
const uid_t kNobody = 65534;

struct Attributes {
    uint owner, group, mode;
    bool operator==(const Attributes &) const = default;
};

// Lets a failed comparison print readably: {0, 0, 0755} shows as 0/0/0755. The stream is set back
// to decimal for whatever is printed next.
std::ostream &operator<<(std::ostream &out, const Attributes &a)
{
    return out << a.owner << "/" << a.group << "/0" << std::oct << a.mode << std::dec;
}

// lstat's view: a link shows as a link, never as what it points at.
Attributes attributesOf(const QString &path, bool *isDirectory = nullptr)
{
    struct stat st {};
    // A missing path gives the largest uint as owner and group and mode 0, which matches no
    // expected value. isDirectory is left untouched, so callers start it as false.
    if (lstat(QFile::encodeName(path).constData(), &st) != 0)
        return {uint(-1), uint(-1), 0};
    if (isDirectory)
        *isDirectory = S_ISDIR(st.st_mode);
    // The mask drops the file type and keeps the permission bits with setuid, setgid and sticky:
    // 040700 becomes 0700.
    return {uint(st.st_uid), uint(st.st_gid), uint(st.st_mode & 07777)};
}

// The number the admin group has on this host. It may be 0, which the "group 0" case below allows
// for.
const uint kAdm = zuno::platform::hostGroupId(zuno::platform::kAdminGroupId);

void writeFile(const QString &path, const QByteArray &content = "x")
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(content);
}

// Runs fn in a child that has dropped to uid and gid 65534; true when fn answered true.
bool runAsNobody(const std::function<bool()> &fn)
{
    const pid_t pid = fork();
    if (pid == 0) {
        // Order matters: groups go first, then the gid, then the uid, because a process that has
        // given up root may no longer change its groups. Setting the real, effective and saved ids
        // together leaves no way back to root.
        const bool dropped = setgroups(0, nullptr) == 0 && setresgid(kNobody, kNobody, kNobody) == 0 &&
                             setresuid(kNobody, kNobody, kNobody) == 0;
        // _exit skips destructors and exit handlers, so the child neither cleans up the parent's
        // temporary root nor reports test results of its own. If dropping the ids failed, fn is
        // not run.
        _exit(dropped && fn() ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal counts as failed, not just one that exits with 1.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A child's verdict with what it saw, written to standard error for the log.
bool expectIn(bool condition, const QString &what)
{
    // Expectations that fail in a child would be lost with it, so the child prints what it saw.
    // The condition is returned unchanged so that checks can be joined with &&.
    if (!condition)
        fprintf(stderr, "child: %s\n", what.toLocal8Bit().constData());
    return condition;
}

class Folders : public zuno::testing::TempRootTest {
protected:
    void SetUp() override
    {
        ZUNO_SKIP_UNLESS_ROOT("makes folders for root and for another user");
        // The caller's own runtime folder would otherwise decide where temporary files go.
        qunsetenv("XDG_RUNTIME_DIR");
    }
};

} // namespace

TEST_F(Folders, RunFoldersAreMadeForRootAndAdminOnly)
{
    const struct {
        QString (*path)();
        QString expected;
    } cases[] = {
        {ZUNORUN::zunoRunDir, mapPath("/Library/Application Support/ZUNO/run")},
        {ZUNORUN::legacyZunoRunDir, mapPath("/private/var/run/zuno")},
        {ZUNORUN::checkForTasksFile, mapPath("/private/var/run/zuno/checkForTasks")},
        {ZUNORUN::enrollLockFile, mapPath("/private/var/run/zuno/zunoEnroll")},
        {ZUNORUN::reEnrollLockFile, mapPath("/Library/Application Support/ZUNO/run/zunoReEnroll")},
        {ZUNORUN::updateAlreadyInProgressLockFile,
         mapPath("/Library/Application Support/ZUNO/run/zunoUpdateAlreadyInProgress")},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.path(), c.expected);
        // Each path lies in one of two folders; the prefix picks which one to inspect.
        EXPECT_EQ(attributesOf(c.expected.startsWith(mapPath("/private/var/run/zuno"))
                                   ? mapPath("/private/var/run/zuno")
                                   : mapPath("/Library/Application Support/ZUNO/run")),
                  (Attributes{0, kAdm, 0700}))
            << c.expected.toStdString();
    }
    // The leading slash is not doubled here, unlike in ZUNOTMP::zunoTmpFile below.
    EXPECT_EQ(ZUNORUN::zunoRunFile("/x"), mapPath("/Library/Application Support/ZUNO/run/x"));
}

TEST_F(Folders, AWrongRunFolderIsReplacedAndARightOneKept)
{
    const QString run = mapPath("/private/var/run/zuno");
    const QString outside = root.path() + "/outside";
    // Stands outside the run folder, to show whether replacing a link reaches through to its
    // target.
    writeFile(outside + "/keep");
    // Each row damages a correct folder in one way and says whether the marker file inside should
    // outlive the next call.
    const struct {
        const char *name;
        std::function<void()> spoil;
        bool kept;
    } cases[] = {
        {"right", [] {}, true},
        {"mode 0755", [&] { chmod(QFile::encodeName(run), 0755); }, false},
        {"owner 1", [&] { ASSERT_EQ(chown(QFile::encodeName(run), 1, kAdm), 0); }, false},
        {"group 0", [&] { ASSERT_EQ(chown(QFile::encodeName(run), 0, kAdm == 0 ? 1 : 0), 0); }, false},
        {"a file",
         [&] {
             QDir(run).removeRecursively();
             writeFile(run);
         },
         false},
        {"a link to a folder",
         [&] {
             QDir(run).removeRecursively();
             ASSERT_EQ(symlink(QFile::encodeName(outside), QFile::encodeName(run)), 0);
         },
         false},
    };
    for (const auto &c : cases) {
        // Puts the folder right again after the previous row, so each row starts from the same
        // state.
        ZUNORUN::legacyZunoRunDir();
        writeFile(run + "/marker");
        c.spoil();
        EXPECT_EQ(ZUNORUN::legacyZunoRunDir(), run) << c.name;
        bool isDirectory = false;
        EXPECT_EQ(attributesOf(run, &isDirectory), (Attributes{0, kAdm, 0700})) << c.name;
        EXPECT_TRUE(isDirectory) << c.name;
        // For a wrong mode, owner or group this tells replacing from repairing: had the attributes
        // merely been corrected, the marker would still be there.
        EXPECT_EQ(QFile::exists(run + "/marker"), c.kept) << c.name;
        EXPECT_TRUE(QFile::exists(outside + "/keep")) << c.name << ": a link's target must survive";
    }
}

TEST_F(Folders, RootTemporaryFolderAndItsParent)
{
    const QString tmp = mapPath("/Library/Application Support/ZUNO/tmp");
    const QString parent = mapPath("/Library/Application Support/ZUNO");
    EXPECT_EQ(ZUNOTMP::zunoTmpDir(), tmp);
    EXPECT_EQ(attributesOf(tmp), (Attributes{0, kAdm, 0700}));
    EXPECT_EQ(attributesOf(parent), (Attributes{0, 0, 0755}));
    // The name is appended after a slash of its own, so a leading slash ends up doubled.
    EXPECT_EQ(ZUNOTMP::zunoTmpFile("/page.html"), tmp + "//page.html");

    // Wrong attributes are set right and the contents stay.
    writeFile(tmp + "/kept");
    // Unlike the run folder, which is emptied by replacement, this one is corrected in place.
    chmod(QFile::encodeName(tmp), 0777);
    chmod(QFile::encodeName(parent), 0700);
    EXPECT_EQ(ZUNOTMP::zunoTmpDir(), tmp);
    EXPECT_EQ(attributesOf(tmp), (Attributes{0, kAdm, 0700}));
    EXPECT_EQ(attributesOf(parent), (Attributes{0, 0, 0755}));
    EXPECT_TRUE(QFile::exists(tmp + "/kept"));

    // A link in its place is replaced, and what it pointed at is left alone.
    const QString outside = root.path() + "/outside";
    writeFile(outside + "/keep");
    // An uncommon mode, so a chmod that followed the link would show up in the check below.
    chmod(QFile::encodeName(outside), 0711);
    QDir(tmp).removeRecursively();
    ASSERT_EQ(symlink(QFile::encodeName(outside), QFile::encodeName(tmp)), 0);
    ZUNOTMP::zunoTmpDir();
    bool isDirectory = false;
    EXPECT_EQ(attributesOf(tmp, &isDirectory), (Attributes{0, kAdm, 0700}));
    EXPECT_TRUE(isDirectory);
    EXPECT_EQ(attributesOf(outside), (Attributes{0, 0, 0711}));
    EXPECT_TRUE(QFile::exists(outside + "/keep"));
}

class NonRootFolders : public Folders {
protected:
    void SetUp() override
    {
        Folders::SetUp();
        // The shared temporary folder as the system has it: anyone may write, sticky.
        chmod(QFile::encodeName(root.path()), 0755);
        QDir().mkpath(systemTemp);
        // Set separately because the mode given when a folder is made is cut by the umask. With
        // the sticky bit, an ordinary user can't remove or rename entries that belong to someone
        // else.
        chmod(QFile::encodeName(systemTemp), 01777);
    }
    // Must stay above perUser: members are initialized in the order of declaration, and perUser is
    // built from this one.
    const QString systemTemp = mapPath("/private/tmp");
    const QString perUser = systemTemp + "/ZUNO-65534";
};

TEST_F(NonRootFolders, UsesAPrivateFolderInTheSharedTemporaryFolder)
{
    EXPECT_TRUE(runAsNobody([&] {
        const QString dir = ZUNOTMP::zunoTmpDir();
        return expectIn(dir == perUser, "folder " + dir) &&
               expectIn(ZUNOTMP::zunoTmpFile("f") == perUser + "/f", "file " + ZUNOTMP::zunoTmpFile("f"));
    }));
    EXPECT_EQ(attributesOf(perUser), (Attributes{kNobody, kNobody, 0700}));
    // The folder meant for root must not appear as a side effect.
    EXPECT_FALSE(QFile::exists(mapPath("/Library/Application Support/ZUNO/tmp")));
}

TEST_F(NonRootFolders, ReplacesWhatIsNotItsOwnPrivateFolder)
{
    const struct {
        const char *name;
        std::function<void()> prepare;
    } cases[] = {
        {"a file", [&] { writeFile(perUser); }},
        {"mode 0755",
         [&] {
             QDir().mkpath(perUser);
             chmod(QFile::encodeName(perUser), 0755);
         }},
        {"a link to its own folder",
         [&] {
             QDir().mkpath(systemTemp + "/elsewhere");
             // The relative link resolves beside itself, to systemTemp/elsewhere. Even a link to a
             // real folder must give way to a folder.
             symlink("elsewhere", QFile::encodeName(perUser));
         }},
    };
    for (const auto &c : cases) {
        // Clears the previous row: the first call removes a folder, the second a file or link.
        QDir(perUser).removeRecursively();
        QFile::remove(perUser);
        c.prepare();
        // lchown changes the link itself and not its target. The child has to own the entry to be
        // able to remove it from the sticky folder.
        ASSERT_EQ(lchown(QFile::encodeName(perUser), kNobody, kNobody), 0) << c.name;
        EXPECT_TRUE(runAsNobody([&] { return ZUNOTMP::zunoTmpDir() == perUser; })) << c.name;
        bool isDirectory = false;
        EXPECT_EQ(attributesOf(perUser, &isDirectory), (Attributes{kNobody, kNobody, 0700})) << c.name;
        EXPECT_TRUE(isDirectory) << c.name;
    }
}

TEST_F(NonRootFolders, AFolderHeldByAnotherUserIsNeverUsed)
{
    const QString target = root.path() + "/target";
    QDir().mkpath(target);
    // Made by root, so the child can neither remove the link nor take it over, and has to choose
    // another name.
    ASSERT_EQ(symlink(QFile::encodeName(target), QFile::encodeName(perUser)), 0);
    // The child's memory is its own copy, so the folder name it got travels back through a file.
    const QString resultFile = systemTemp + "/result";
    EXPECT_TRUE(runAsNobody([&] {
        const QString dir = ZUNOTMP::zunoTmpDir();
        QFile out(resultFile);
        out.open(QIODevice::WriteOnly);
        out.write(QFile::encodeName(dir));
        return true;
    }));
    QFile in(resultFile);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QString dir = QFile::decodeName(in.readAll());
    // The usual name with a further hyphen and suffix, so the blocked name is not used.
    EXPECT_TRUE(dir.startsWith(systemTemp + "/ZUNO-65534-")) << dir.toStdString();
    EXPECT_EQ(attributesOf(dir), (Attributes{kNobody, kNobody, 0700}));
    EXPECT_TRUE(QFileInfo(perUser).isSymLink());
}

TEST_F(NonRootFolders, UsesTheRuntimeFolderWhenTheUserHasOne)
{
    const QString runtime = root.path() + "/run/user/65534";
    QDir().mkpath(runtime);
    chmod(QFile::encodeName(root.path() + "/run"), 0755);
    ASSERT_EQ(chown(QFile::encodeName(runtime), kNobody, kNobody), 0);
    chmod(QFile::encodeName(runtime), 0700);
    // A plain file where the folder belongs, so this also covers replacement inside the runtime
    // folder.
    writeFile(runtime + "/ZUNO");
    ASSERT_EQ(chown(QFile::encodeName(runtime + "/ZUNO"), kNobody, kNobody), 0);
    // Set before the fork, so the child inherits it.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    EXPECT_TRUE(runAsNobody(
        [&] { return ZUNOTMP::nsTempDir() == runtime && ZUNOTMP::zunoTmpDir() == runtime + "/ZUNO"; }));
    bool isDirectory = false;
    EXPECT_EQ(attributesOf(runtime + "/ZUNO", &isDirectory), (Attributes{kNobody, kNobody, 0700}));
    EXPECT_TRUE(isDirectory);

    // Another user's runtime folder is not taken.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(root.path()));
    EXPECT_TRUE(
        runAsNobody([&] { return ZUNOTMP::nsTempDir().isNull() && ZUNOTMP::zunoTmpDir() == perUser; }));
    // The environment belongs to the whole process and would carry over into later tests.
    qunsetenv("XDG_RUNTIME_DIR");
}

TEST(PERMISSIONS, DictionariesKeepTheGivenNumbers)
{
    // Group 80 stays 80 and is not turned into the host's admin group, and the values are
    // unsigned. The folder checks after these also cover a path that doesn't exist.
    EXPECT_EQ(PERMISSIONS::permissionsDictionaryWithOwner(0, 80, 0700),
              QVariantMap({{"NSFileOwnerAccountID", 0u},
                           {"NSFileGroupOwnerAccountID", 80u},
                           {"NSFilePosixPermissions", 0700u}}));
    EXPECT_EQ(PERMISSIONS::permissionsDictionaryWithPermissions(0644),
              QVariantMap({{"NSFilePosixPermissions", 0644u}}));
    EXPECT_TRUE(BASICS::isDirectory(QDir::tempPath()));
    EXPECT_FALSE(BASICS::isDirectory(QDir::tempPath() + "/no-such-folder-here"));
}
