// What counts as an application of the user: cgroup lines, desktop entries and their Exec
// lines as they change, and the login manager's choice of a program's own session.

#include "platform/linux/ApplicationClassifier.h"
#include "platform/linux/Login1.h"
#include "testing/TempRoot.h"

#include <QDir>
#include <QFile>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace zuno::platform;
using namespace zuno::platform::applications;

namespace {

// The text in more lands after the Exec line, still inside the [Desktop Entry] group, so
// "Hidden=true\n" becomes a key of that entry. It must bring its own line end. The exec text is
// written as given, so a caller that needs quotes or field codes such as %U puts them in itself.
QByteArray entryText(const QString &name, const QString &exec, const QByteArray &more = {})
{
    return "[Desktop Entry]\nType=Application\nName=" + name.toUtf8() + "\nExec=" + exec.toUtf8() + "\n" +
           more;
}

// A failed stat is recorded as a test failure but does not stop the test: status starts zeroed, so
// the caller then gets a time of 0.
timespec folderTime(const QString &folder)
{
    struct stat status {};
    EXPECT_EQ(::stat(QFile::encodeName(folder).constData(), &status), 0) << folder.toStdString();
    return status.st_mtim;
}

// Sets the access time and the modification time alike, to the nanosecond, so a time taken from
// folderTime goes back exactly and compares equal.
void setFolderTime(const QString &folder, timespec time)
{
    const timespec times[2] = {time, time};
    EXPECT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(folder).constData(), times, 0), 0)
        << folder.toStdString();
}

// A change to a folder after which its modification time is what it was: within the grain of
// the file system's clock it can be, and then only the change records tell.
void changeUnseenByTime(const QString &folder, const std::function<void()> &change)
{
    // The time has to be read before the change runs, since adding a file to a folder moves its
    // modification time. Only that time is put back; the inode's change time still moves.
    const timespec before = folderTime(folder);
    change();
    setFolderTime(folder, before);
}

// Gives an empty string for a file that does not exist, so call it only once the program has been
// written.
QString resolvedPath(const QString &path)
{
    return QFileInfo(path).canonicalFilePath();
}

} // namespace

TEST(ApplicationClassifier, CgroupLines)
{
    // Both unit kinds count, .scope and .service. The dbus.service case also lies in app.slice and
    // is still refused, so the slice alone does not decide; a login session's scope and an empty
    // text are refused too.
    const struct {
        QByteArray cgroup;
        bool application;
    } cases[] = {
        {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-gnome-org.gnome.Chess-4242.scope\n",
         true},
        {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-org.kde.konsole@1a2b.service\n",
         true},
        {"0::/user.slice/user-1000.slice/session-2.scope\n", false},
        {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/dbus.service\n", false},
        {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isApplicationCgroup(c.cgroup), c.application) << c.cgroup.constData();
}

TEST(ApplicationClassifier, ExecLines)
{
    zuno::testing::ScopedTempRoot root;
    root.writeFile("bin/chess", "");
    // Makes the file executable by its owner before the bare name "chess" is looked up in the path
    // list.
    QFile::setPermissions(root.makePath("bin/chess"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const QStringList path{root.makePath("bin")};
    const QString chess = root.makePath("bin/chess");
    // A leading env and its assignments are skipped to reach the program. An absolute path is
    // returned without having to exist, as with "/opt/with space/chess", whereas a bare name has
    // to be found on the path, or the result is empty.
    const struct {
        QString exec;
        QString program;
    } cases[] = {
        {"\"" + chess + "\" %U", chess},
        {"env LANG=C FOO=bar \"" + chess + "\" --new", chess},
        {"chess %f", chess},
        {"\"/opt/with space/chess\" %u", "/opt/with space/chess"},
        {"missing-on-path", QString()},
        {"", QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(execProgram(c.exec, path), c.program) << c.exec.toStdString();
}

TEST(ApplicationClassifier, DesktopEntriesNameThePrograms)
{
    zuno::testing::ScopedTempRoot root;
    root.writeFile("bin/chess", "");
    root.writeFile("bin/hidden", "");
    QFile::link(root.makePath("bin/chess"), root.makePath("bin/chess-link"));
    const QString apps = "share/applications/";
    root.writeFile(apps + "chess.desktop", "[Desktop Entry]\nType=Application\nName=Chess\nExec=\"" +
                                               root.makePath("bin/chess-link").toUtf8() + "\" %U\n");
    root.writeFile(apps + "hidden.desktop",
                   "[Desktop Entry]\nType=Application\nName=Hidden\nHidden=true\nExec=" +
                       root.makePath("bin/hidden").toUtf8() + "\n");
    // The second argument lists the folders for bare program names; it can be empty here because
    // both Exec lines hold absolute paths.
    DesktopEntryIndex index({root.makePath("share/applications")}, {});
    EXPECT_EQ(index.nameOf(QFileInfo(root.makePath("bin/chess")).canonicalFilePath()), QString("Chess"))
        << "the entry names the program through a link";
    EXPECT_FALSE(index.nameOf(QFileInfo(root.makePath("bin/hidden")).canonicalFilePath())) << "hidden";

    // The classifier takes the index over, so index must not be used after this line. The 7 is the
    // user whose applications count, matched below by realUid.
    ApplicationClassifier classifier(7, std::move(index));
    ProcessEntry process;
    process.pid = 42;
    process.uid = 0; // a set-uid program the user started
    process.realUid = 7;
    process.path = QFileInfo(root.makePath("bin/chess")).canonicalFilePath();
    // This cgroup line names no application unit, so the desktop entry alone makes the process
    // count.
    const auto application = classifier.classify(process, "/usr/bin/bash", "0::/user.slice\n");
    ASSERT_TRUE(application);
    EXPECT_EQ(application->value("NSApplicationName"), "Chess");
    EXPECT_EQ(application->value("NSApplicationProcessIdentifier").toLongLong(), 42);
    EXPECT_FALSE(classifier.classify(process, process.path, "")) << "a child with its parent's executable";
    process.uid = process.realUid = 8;
    EXPECT_FALSE(classifier.classify(process, "/usr/bin/bash", "")) << "another user's";
    // The reverse of the set-uid case above: effective user 7 with real user 0 is refused, which
    // shows that the real id decides.
    process.uid = 7;
    process.realUid = 0;
    EXPECT_FALSE(classifier.classify(process, "/usr/bin/bash", "")) << "run by root as the user's";
    // No entry names this program, so now the app-x-1.scope unit makes it count, and its name
    // comes from the path: "/usr/bin/other" gives "other".
    process.realUid = 7;
    process.path = "/usr/bin/other";
    const auto scoped = classifier.classify(
        process, "/usr/bin/bash", "0::/user.slice/user-7.slice/user@7.service/app.slice/app-x-1.scope\n");
    ASSERT_TRUE(scoped);
    EXPECT_EQ(scoped->value("NSApplicationName"), "other") << "the base name without an entry";
}

TEST(ApplicationClassifier, EntriesAreFollowedAsTheyChange)
{
    zuno::testing::ScopedTempRoot root;
    const QString chess = root.writeFile("bin/chess", "");
    const QString go = root.writeFile("bin/go", "");
    const QString system = root.path() + "/share/applications";
    root.writeFile("share/applications/chess.desktop", entryText("Chess", chess));
    // The user's folder is made later, its parent too.
    const QString home = root.path() + "/home/applications";
    // The order of the folders is their precedence, home before system. Home does not exist yet,
    // and the index has to accept that and notice it later.
    DesktopEntryIndex index({home, system}, {});
    ASSERT_EQ(index.nameOf(resolvedPath(chess)), QString("Chess"));

    changeUnseenByTime(system, [&] { root.writeFile("share/applications/go.desktop", entryText("Go", go)); });
    index.rescanIfChanged();
    EXPECT_EQ(index.nameOf(resolvedPath(go)), QString("Go")) << "an entry written after the index was made";

    changeUnseenByTime(system, [&] {
        root.writeFile("share/applications/chess.desktop", entryText("Chess", chess, "Hidden=true\n"));
    });
    index.rescanIfChanged();
    EXPECT_FALSE(index.nameOf(resolvedPath(chess))) << "an entry rewritten as hidden";

    // The parent and the folder are made in two steps with a rescan between, so the index must
    // first notice the parent appear and then the folder within it.
    ASSERT_TRUE(QDir().mkpath(root.path() + "/home"));
    index.rescanIfChanged();
    ASSERT_TRUE(QDir().mkpath(home));
    root.writeFile("home/applications/chess.desktop", entryText("My Chess", chess));
    index.rescanIfChanged();
    EXPECT_EQ(index.nameOf(resolvedPath(chess)), QString("My Chess")) << "a folder made after the index";

    // The system folder still holds an entry that calls this program "Go", so "My Go" can only
    // come from the home folder taking precedence.
    changeUnseenByTime(home, [&] { root.writeFile("home/applications/go.desktop", entryText("My Go", go)); });
    index.rescanIfChanged();
    EXPECT_EQ(index.nameOf(resolvedPath(go)), QString("My Go")) << "the folder made later is watched itself, "
                                                                   "and wins over a later folder";
}

TEST(ApplicationClassifier, MissingProgramsAreNamedOnceBack)
{
    zuno::testing::ScopedTempRoot root;
    QDir().mkpath(root.path() + "/bin");
    QFile::link(root.path() + "/bin", root.path() + "/linked");
    // The link dangles until /opt/go/go is written, so the program's real path cannot be known
    // when the entries are first read.
    QFile::link(root.path() + "/opt/go/go", root.path() + "/bin/go");
    const QString mines = root.writeFile("bin/mines", "");
    const struct {
        QString name;
        QString exec;
        QString restored; // where the program comes back
    } cases[] = {
        {"Chess", root.path() + "/bin/../bin/chess %U", root.path() + "/bin/chess"},
        {"Tetris", root.path() + "/linked/tetris", root.path() + "/bin/tetris"},
        {"Go", root.path() + "/bin/go", root.path() + "/opt/go/go"},    // a link to a removed folder
        {"Solitaire", "solitaire", root.path() + "/usr/bin/solitaire"}, // on none of the path's
        {"Mines", mines, mines}, // removed while the entries were read again, then restored
    };
    for (const auto &c : cases)
        root.writeFile("share/applications/" + c.name + ".desktop", entryText(c.name, c.exec));
    const QString folder = root.path() + "/share/applications";
    // The second path folder, usr/bin, does not exist yet; solitaire turns up there only in the
    // loop below.
    DesktopEntryIndex index({folder}, {root.path() + "/bin", root.path() + "/usr/bin"});
    ASSERT_EQ(index.nameOf(resolvedPath(mines)), QString("Mines"));
    ASSERT_TRUE(QFile::remove(mines));
    const QString other = root.writeFile("bin/other", "");
    // The new entry changes the folder, which makes the rescan read the entries again at a moment
    // when mines cannot be resolved.
    root.writeFile("share/applications/other.desktop", entryText("Other", other));
    index.rescanIfChanged();
    ASSERT_EQ(index.nameOf(resolvedPath(other)), QString("Other")) << "read again while mines was missing";

    // There is no rescan in this loop, and the entries' folder does not change: nameOf itself has
    // to find that a missing program is back.
    for (const auto &c : cases) {
        // Cuts the root off the path, so with a root of /tmp/r the file /tmp/r/bin/chess is
        // written as "/bin/chess". It must be written before resolvedPath is asked for it.
        root.writeFile(c.restored.mid(root.path().size()), "");
        EXPECT_EQ(index.nameOf(resolvedPath(c.restored)), c.name) << c.exec.toStdString();
    }
}

TEST(ApplicationClassifier, WithoutChangeRecordsFolderTimesServe)
{
    zuno::testing::ScopedTempRoot root;
    const QString chess = root.writeFile("bin/chess", "");
    const QString go = root.writeFile("bin/go", "");
    const QString folder = root.makePath("share/applications");
    // The folder exists before the index is made, so there is a modification time to compare with
    // later.
    QDir().mkpath(folder);
    DesktopEntryIndex index({folder}, {}, DesktopEntryIndex::Backend::ModificationTimes);

    changeUnseenByTime(
        folder, [&] { root.writeFile("share/applications/chess.desktop", entryText("Chess", chess)); });
    index.rescanIfChanged();
    // Missing the entry is the expected result here: it shows that this backend goes by the time
    // alone, and so that the earlier tests depend on change records.
    EXPECT_FALSE(index.nameOf(resolvedPath(chess))) << "read by the folder's time alone";

    // The time is taken before the write and then moved on by one second, so it differs from the
    // one the index knew however coarse the clock is. The rescan then also picks up the chess
    // entry missed before.
    timespec later = folderTime(folder);
    root.writeFile("share/applications/go.desktop", entryText("Go", go));
    ++later.tv_sec;
    setFolderTime(folder, later);
    index.rescanIfChanged();
    EXPECT_EQ(index.nameOf(resolvedPath(chess)), QString("Chess"));
    EXPECT_EQ(index.nameOf(resolvedPath(go)), QString("Go"));
}

TEST(Login1, OwnSessionChoice)
{
    const auto session = [](const char *id, uint uid, const char *seat, const char *type, bool active) {
        login1::SessionInfo info;
        info.id = id;
        info.uid = uid;
        info.seat = seat;
        info.type = type;
        info.active = active;
        return info;
    };
    // For user 1000, sessions 1 to 3 each lack something: 1 has no seat and no display, 2 is an
    // inactive tty, 3 is inactive. Session 5 has it all but stands last, so taking the user's
    // first session would fail.
    const QList<login1::SessionInfo> sessions{
        session("1", 1000, "", "tty", true), session("2", 1000, "seat0", "tty", false),
        session("3", 1000, "seat0", "x11", false), session("4", 1001, "seat0", "wayland", true),
        session("5", 1000, "seat0", "x11", true)};
    // A matching id outweighs the other criteria, so "1" is chosen despite having no seat. Id "4"
    // belongs to user 1001, so for user 1000 it is ignored and the choice falls to "5".
    const struct {
        uint uid;
        QString xdg;
        QString chosen;
    } cases[] = {
        {1000, "1", "1"},                 // XDG_SESSION_ID of the user's
        {1000, "4", "5"},                 // another user's id: chosen as without one
        {1000, "", "5"},                  // seat0, a display, active
        {1001, "", "4"},  {1002, "", ""}, // none
    };
    for (const auto &c : cases) {
        const auto chosen = login1::chooseOwnSession(sessions, c.uid, c.xdg);
        // No session chosen is compared as an empty id, which is what user 1002 expects.
        EXPECT_EQ(chosen ? chosen->id : QString(), c.chosen) << c.uid << " " << c.xdg.toStdString();
    }
}
