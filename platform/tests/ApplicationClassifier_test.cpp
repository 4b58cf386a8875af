// What counts as an application of the user: cgroup lines, desktop entries and their Exec
// lines, and the login manager's choice of a program's own session.

#include "platform/linux/ApplicationClassifier.h"
#include "platform/linux/Login1.h"
#include "testing/TempRoot.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace zuno::platform;
using namespace zuno::platform::applications;

TEST(ApplicationClassifier, CgroupLines)
{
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
    QFile::setPermissions(root.makePath("bin/chess"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const QStringList path{root.makePath("bin")};
    const QString chess = root.makePath("bin/chess");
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
    DesktopEntryIndex index({root.makePath("share/applications")}, {});
    EXPECT_EQ(index.nameOf(QFileInfo(root.makePath("bin/chess")).canonicalFilePath()), QString("Chess"))
        << "the entry names the program through a link";
    EXPECT_FALSE(index.nameOf(QFileInfo(root.makePath("bin/hidden")).canonicalFilePath())) << "hidden";

    ApplicationClassifier classifier(7, index);
    ProcessEntry process;
    process.pid = 42;
    process.uid = 0; // a set-uid program the user started
    process.realUid = 7;
    process.path = QFileInfo(root.makePath("bin/chess")).canonicalFilePath();
    const auto application = classifier.classify(process, "/usr/bin/bash", "0::/user.slice\n");
    ASSERT_TRUE(application);
    EXPECT_EQ(application->value("NSApplicationName"), "Chess");
    EXPECT_EQ(application->value("NSApplicationProcessIdentifier").toLongLong(), 42);
    EXPECT_FALSE(classifier.classify(process, process.path, "")) << "a child with its parent's executable";
    process.uid = process.realUid = 8;
    EXPECT_FALSE(classifier.classify(process, "/usr/bin/bash", "")) << "another user's";
    process.uid = 7;
    process.realUid = 0;
    EXPECT_FALSE(classifier.classify(process, "/usr/bin/bash", "")) << "run by root as the user's";
    process.realUid = 7;
    process.path = "/usr/bin/other";
    const auto scoped = classifier.classify(
        process, "/usr/bin/bash", "0::/user.slice/user-7.slice/user@7.service/app.slice/app-x-1.scope\n");
    ASSERT_TRUE(scoped);
    EXPECT_EQ(scoped->value("NSApplicationName"), "other") << "the base name without an entry";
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
    const QList<login1::SessionInfo> sessions{
        session("1", 1000, "", "tty", true), session("2", 1000, "seat0", "tty", false),
        session("3", 1000, "seat0", "x11", false), session("4", 1001, "seat0", "wayland", true),
        session("5", 1000, "seat0", "x11", true)};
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
        EXPECT_EQ(chosen ? chosen->id : QString(), c.chosen) << c.uid << " " << c.xdg.toStdString();
    }
}
