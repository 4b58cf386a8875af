/*
 * Checks which paths a program may be removed from, and how the removal treats real files. The
 * first tests pass path strings to refusalReason. The later ones build a tree under a temporary
 * root, record a program's device and inode in a ProcessEntry, in some cases change the tree
 * afterwards, and then ask removeProgram to remove a target on the strength of that entry. In both
 * calls a null string means yes and any other string is the reason for a refusal. Refused removals
 * are also judged by what is still on disk.
 */
#include "platform/PathMap.h"
#include "platform/SafeRemoval.h"
#include "testing/QtPrinters.h"
#include "testing/TempRoot.h"
#include "testing/TmpfsMount.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zuno::platform {
namespace {

// Several rows sit right at a boundary. "/usr/local" itself is refused while
// "/usr/local/bin/chess" below it is allowed, and "/usrx/chess" is allowed because a denied folder
// matches whole path components, not a mere prefix of the string. The last three rows are paths
// that are not in plain absolute form: one with "..", one with a doubled slash and one that is
// relative.
TEST(SafeRemoval, refusesSystemPlacesAndAllowsTheRest)
{
    const testing::ScopedTempRoot root;
    const QString support = mapPath(QStringLiteral("/Library/Application Support/ZUNO"));
    const std::pair<QString, bool> cases[] = {
        {"/", false},
        {"/usr/bin/ssh", false},
        {"/usr/sbin/sshd", false},
        {"/usr/local", false},
        {"/usr/local/bin/chess", true},
        {"/usr/local/zuno/bin/zunoAgent", false},
        {"/bin/sleep", false},
        {"/sbin/init", false},
        {"/lib/x86_64-linux-gnu/ld-linux-x86-64.so.2", false},
        {"/lib64/ld-linux-x86-64.so.2", false},
        {"/etc/passwd", false},
        {"/boot/vmlinuz", false},
        {"/proc/1/exe", false},
        {"/sys/kernel", false},
        {"/dev/null", false},
        {"/run/user/1000/app", false},
        {"/var/lib/flatpak/app/x", false},
        {"/snap/chess/1/bin/chess", false},
        {support + "/.blacklist.xml", false},
        {"/opt/Games/Chess.app", true},
        {"/home/u/bin/solitaire", true},
        {"/var/tmp/chess", true},
        {"/usrx/chess", true},
        {"/opt/../usr/bin/ssh", false},
        {"/opt//chess", false},
        {"opt/chess", false},
    };
    for (const auto &[path, allowed] : cases) {
        const QString reason = SafeRemoval::refusalReason(path);
        // The test is for null, not for empty, so a refusal counts even if its text were empty.
        EXPECT_EQ(reason.isNull(), allowed) << path.toStdString() << ": " << reason.toStdString();
    }
}

TEST(SafeRemoval, aPolicyCanDenyPlacesOfItsOwn)
{
    // The three lists overrule one another in order. "/tmp/t/sys/x" matches the denied folder
    // alone and is refused, "/tmp/t/sys/ok/x" also lies in an allowed folder and passes, and
    // "/tmp/t/sys/ok/agent/x" is in an always denied place, which beats the allowance.
    SafeRemoval::Policy policy;
    policy.deniedFolders = {"/tmp/t/sys"};
    policy.allowedFolders = {"/tmp/t/sys/ok"};
    policy.alwaysDenied = {"/tmp/t/sys/ok/agent"};
    EXPECT_FALSE(SafeRemoval::refusalReason("/tmp/t/sys/x", policy).isNull());
    EXPECT_TRUE(SafeRemoval::refusalReason("/tmp/t/sys/ok/x", policy).isNull());
    EXPECT_FALSE(SafeRemoval::refusalReason("/tmp/t/sys/ok/agent/x", policy).isNull());
    // A policy passed in replaces the default one instead of adding to it, so a path that the
    // default refuses passes here.
    EXPECT_TRUE(SafeRemoval::refusalReason("/usr/bin/ssh", policy).isNull());
}

} // namespace
} // namespace zuno::platform

namespace zuno::platform {
namespace {

// A temporary folder with a program file in it, removed through a policy that denies a
// folder of its own ("<root>/sys") in place of the system's places.
class SafeRemovalWalk : public ::testing::Test {
protected:
    SafeRemovalWalk()
    {
        policy.deniedFolders = {root.path() + "/sys"};
        // The lambda reads the member when it is called, not when the policy is built, so a test
        // can change the home folder between two removals.
        policy.homeFolderForUid = [this](uint) { return home; };
    }

    QString makeProgram(const QString &relative) const { return root.writeFile(relative, "#!program\n"); }

    // Describes the file as a scan would have found it. lstat does not follow a link in the last
    // component, so a link would be recorded with its own inode and not its target's.
    static ProcessEntry entryOf(const QString &path)
    {
        struct stat st {};
        EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
        ProcessEntry entry;
        entry.path = path;
        entry.identity = {quint64(st.st_dev), quint64(st.st_ino), 1};
        return entry;
    }

    // Builds a remover from the policy as it stands at the time of the call; null means that the
    // program was removed.
    QString remove(const QString &target, const ProcessEntry &program) const
    {
        return SafeRemoval::withPolicy(policy)->removeProgram(target, program);
    }

    // QFileInfo::exists follows links and is false for a dangling one, so the second test is
    // needed to notice a link whose target has gone.
    static bool exists(const QString &path)
    {
        return QFileInfo(path).exists() || QFileInfo(path).isSymLink();
    }

    testing::ScopedTempRoot root;
    SafeRemoval::Policy policy;
    QString home;
};

TEST_F(SafeRemovalWalk, removesTheProgramFileOrTheWholeBundleAndNothingElse)
{
    const QString single = makeProgram("bin/solitaire");
    const QString neighbour = makeProgram("bin/other");
    const QString inBundle = makeProgram("Games/Chess.app/bin/chess");
    makeProgram("Games/Chess.app/Resources/board");
    const QString otherBundle = makeProgram("Games/Go.app/bin/go");

    // Here the target is the program file itself; in the next call it is the bundle folder, and
    // the entry names the program inside it.
    EXPECT_TRUE(remove(single, entryOf(single)).isNull());
    EXPECT_TRUE(remove(root.path() + "/Games/Chess.app", entryOf(inBundle)).isNull());

    EXPECT_FALSE(exists(single));
    EXPECT_FALSE(exists(root.path() + "/Games/Chess.app"));
    EXPECT_TRUE(exists(neighbour));
    EXPECT_TRUE(exists(otherBundle));
}

TEST_F(SafeRemovalWalk, refusesAndLeavesEverythingInPlace)
{
    const QString bundle = root.path() + "/Games/Chess.app";
    const QString program = makeProgram("Games/Chess.app/bin/chess");
    const QString denied = makeProgram("sys/chess");
    const QString copy = makeProgram("bin/chess-copy");
    QFile::link(bundle, root.path() + "/Linked.app");

    // Each altered entry differs from a valid one in a single respect, so that a refusal can be
    // put down to that respect.
    ProcessEntry deleted = entryOf(program);
    deleted.deleted = true;
    ProcessEntry otherFile = entryOf(copy);
    // The path is the program's but the inode is the copy's, as if the file had been replaced
    // since the scan.
    otherFile.path = program;
    ProcessEntry throughLink = entryOf(program);
    throughLink.path = root.path() + "/Linked.app/bin/chess";

    const struct {
        const char *name;
        QString target;
        ProcessEntry program;
        bool ownersHome;
    } cases[] = {
        {"a denied place", denied, entryOf(denied), false},
        {"a deleted program file", bundle, deleted, false},
        {"another file at the program's path", bundle, otherFile, false},
        {"a target that is a link", root.path() + "/Linked.app", throughLink, false},
        {"a folder that does not hold the program", root.path() + "/bin", entryOf(program), false},
        {"the owner's home folder", bundle, entryOf(program), true},
        {"a relative target", "Games/Chess.app", entryOf(program), false},
    };
    for (const auto &c : cases) {
        // The other rows clear the home folder again, otherwise the bundle would be refused for
        // that reason and hide the one under test.
        home = c.ownersHome ? bundle : QString();
        EXPECT_FALSE(remove(c.target, c.program).isNull()) << c.name;
        // Checked after every row: had one row removed the program, later rows could be refused
        // merely because the file was missing.
        EXPECT_TRUE(exists(program) && exists(denied) && exists(copy)) << c.name;
    }
}

TEST_F(SafeRemovalWalk, aLinkSwappedIntoThePathAfterTheScanIsNeverFollowed)
{
    const QString program = makeProgram("Users/u/Games/Chess.app/bin/chess");
    // Taken before the swap. A rename keeps device and inode, so the identity still matches
    // afterwards and cannot be what stops the removal.
    const ProcessEntry scanned = entryOf(program);
    // The owner moves the folder away and leaves a link to it: the same file is reachable
    // through the link, yet nothing reached through a link is removed.
    ASSERT_TRUE(QDir().rename(root.path() + "/Users/u/Games", root.path() + "/Elsewhere"));
    ASSERT_TRUE(QFile::link(root.path() + "/Elsewhere", root.path() + "/Users/u/Games"));

    EXPECT_FALSE(remove(root.path() + "/Users/u/Games/Chess.app", scanned).isNull());
    EXPECT_TRUE(exists(root.path() + "/Elsewhere/Chess.app/bin/chess"));
    EXPECT_TRUE(QFileInfo(root.path() + "/Users/u/Games").isSymLink());
}

TEST_F(SafeRemovalWalk, aBundleLosesItsLinksButNeverWhatTheyPointTo)
{
    const QString program = makeProgram("Games/Chess.app/bin/chess");
    const QString outside = makeProgram("Documents/saved-game");
    // One link leads to a folder and one to a file. A recursive removal that followed the first
    // would delete the saved game outside the bundle.
    ASSERT_TRUE(QFile::link(root.path() + "/Documents", root.path() + "/Games/Chess.app/Documents"));
    ASSERT_TRUE(QFile::link(outside, root.path() + "/Games/Chess.app/bin/saved"));

    EXPECT_TRUE(remove(root.path() + "/Games/Chess.app", entryOf(program)).isNull());
    EXPECT_FALSE(exists(root.path() + "/Games/Chess.app"));
    EXPECT_TRUE(exists(outside));
}

TEST_F(SafeRemovalWalk, aMountIsNeverRemovedNorEntered)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting needs root";
    // Both mounts come before the files, because a file written first would lie hidden beneath the
    // mount.
    const testing::TmpfsMount mounted(root.path() + "/Mounted.app");
    const testing::TmpfsMount inner(root.path() + "/Games/Chess.app/cache");
    if (!mounted.failure().isEmpty() || !inner.failure().isEmpty())
        GTEST_SKIP() << "tmpfs cannot be mounted here";
    const QString onMount = makeProgram("Mounted.app/bin/chess");
    const QString program = makeProgram("Games/Chess.app/bin/chess");
    const QString cached = makeProgram("Games/Chess.app/cache/kept");

    EXPECT_EQ(remove(root.path() + "/Mounted.app", entryOf(onMount)), "a mount point");
    EXPECT_TRUE(exists(onMount));
    // The bundle is emptied up to the mount inside it, which keeps its contents.
    EXPECT_TRUE(remove(root.path() + "/Games/Chess.app", entryOf(program)).isNull());
    // The call reports success although the bundle's folder cannot go while it holds a mount; what
    // counts is that the program file is gone.
    EXPECT_FALSE(exists(program));
    EXPECT_TRUE(exists(cached));
}

} // namespace
} // namespace zuno::platform
