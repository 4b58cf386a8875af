// Ovane registered as the handler of ovane links below a temporary root: the desktop entry and
// the default as the desktop's own tools read them, the user's other defaults kept, and a
// folder that cannot be written.
#include "catalog/app/OvaneSchemeRegistration.h"
#include "testing/ScopedEnvironment.h"
#include "testing/TempRoot.h"
#include "testing/Wait.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace registration = ovane::OvaneSchemeRegistration;
using zuno::testing::readFile;

namespace {

// Calls registerHandler and compares the files it leaves byte for byte, then asks the freedesktop
// tools which handler they find there. Two files matter: the desktop entry in the data folder and
// mimeapps.list in the configuration folder. SetUp points the environment at the temporary root
// before a test registers anything, and runTool gives the child process the same folders, so both
// sides look at the same files. Where an entry is already installed in the system folder, the
// tests expect the user's folders to gain nothing.
class OvaneSchemeRegistrationTest : public zuno::testing::TempRootTest {
protected:
    void SetUp() override
    {
        // HOME is written as the application sees it, without the temporary root; the files still
        // land below the root, as dataHome and configHome spell out. With the two XDG variables
        // unset, the defaults .local/share and .config apply.
        environment.set("HOME", "/home/tester");
        environment.unset("XDG_DATA_HOME");
        environment.unset("XDG_CONFIG_HOME");
        // The system's application folders, where an installed Ovane's entry would lie.
        environment.set("XDG_DATA_DIRS", QFile::encodeName(systemData()));
    }

    QString dataHome() const { return root.path() + "/home/tester/.local/share"; }
    QString configHome() const { return root.path() + "/home/tester/.config"; }
    QString entryPath() const { return dataHome() + "/applications/ovane.desktop"; }
    QString systemData() const { return root.path() + "/usr/share"; }

    // A freedesktop tool run on these folders alone, as a desktop session without a desktop
    // of its own runs it; its output, or the failure.
    QString runTool(const QString &program, const QStringList &arguments) const
    {
        QProcess tool;
        QProcessEnvironment toolEnvironment = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION"})
            toolEnvironment.remove(name);
        // The tools know nothing of the temporary root, so they get the full paths on disk.
        toolEnvironment.insert("XDG_DATA_HOME", dataHome());
        toolEnvironment.insert("XDG_CONFIG_HOME", configHome());
        toolEnvironment.insert("XDG_DATA_DIRS", systemData());
        // This folder is not created here, so defaults configured on the machine itself cannot
        // answer in place of the test's files.
        toolEnvironment.insert("XDG_CONFIG_DIRS", root.path() + "/no-system-config");
        tool.setProcessEnvironment(toolEnvironment);
        tool.start(program, arguments);
        // waitForFinished also returns false when the program could not be started. The exit
        // status is checked before the exit code, because the code means nothing after a crash.
        // The failure comes back as text, so a comparison in a test fails and shows the tool's own
        // output.
        if (!tool.waitForFinished(zuno::testing::scaledMsecs(std::chrono::seconds(20))) ||
            tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
            return "failed: " + QString::fromUtf8(tool.readAllStandardOutput() + tool.readAllStandardError());
        return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
    }

    zuno::testing::ScopedEnvironment environment;
};

TEST_F(OvaneSchemeRegistrationTest, TheDesktopFindsOvaneAsTheHandler)
{
    QString why;
    // The space in the program's path is the point: the Exec line must quote the path, or the
    // desktop would take "/opt/zuno" as the program. The %u stays outside the quotes and receives
    // the link.
    ASSERT_TRUE(registration::registerHandler("/opt/zuno tools/Ovane", "Ovane Catalog", &why))
        << why.toStdString();

    EXPECT_EQ(readFile(entryPath()), "[Desktop Entry]\n"
                                     "Type=Application\n"
                                     "Name=Ovane Catalog\n"
                                     "Exec=\"/opt/zuno tools/Ovane\" %u\n"
                                     "Icon=ovane\n"
                                     "Terminal=false\n"
                                     "Categories=System;\n"
                                     "MimeType=x-scheme-handler/ovane;\n");
    EXPECT_EQ(readFile(configHome() + "/mimeapps.list"),
              "[Default Applications]\nx-scheme-handler/ovane=ovane.desktop\n");
    // The validator prints nothing for a valid entry, and a failed run would return text starting
    // with "failed: ", so the empty string means success.
    EXPECT_EQ(runTool("desktop-file-validate", {entryPath()}), "");
    EXPECT_EQ(runTool("xdg-mime", {"query", "default", "x-scheme-handler/ovane"}), "ovane.desktop");
    // update-desktop-database ran on the entry's folder.
    EXPECT_TRUE(readFile(dataHome() + "/applications/mimeinfo.cache")
                    .contains("x-scheme-handler/ovane=ovane.desktop;"));
}

TEST_F(OvaneSchemeRegistrationTest, TheUsersOtherDefaultsAreKept)
{
    // In the first case the first ovane line of the defaults is replaced in place, and the second
    // is dropped although it has spaces around its equals sign; the same key under Added
    // Associations stays. In the second case the missing line break is added before a blank line
    // and the new group. In the third the group exists without the key, so the line goes directly
    // below its heading.
    const struct {
        const char *name;
        QByteArray before;
        QByteArray after;
    } cases[] = {
        {"another handler, twice, beside other groups",
         "[Added Associations]\nx-scheme-handler/ovane=old.desktop;\n\n"
         "[Default Applications]\ntext/html=firefox.desktop\nx-scheme-handler/ovane=other.desktop\n"
         "x-scheme-handler/ovane = twice.desktop\n# a comment\n",
         "[Added Associations]\nx-scheme-handler/ovane=old.desktop;\n\n"
         "[Default Applications]\ntext/html=firefox.desktop\nx-scheme-handler/ovane=ovane.desktop\n"
         "# a comment\n"},
        {"no defaults yet, no final line break", "[Added Associations]\ntext/plain=gedit.desktop;",
         "[Added Associations]\ntext/plain=gedit.desktop;\n\n"
         "[Default Applications]\nx-scheme-handler/ovane=ovane.desktop\n"},
        {"defaults of other types", "[Default Applications]\ntext/plain=gedit.desktop\n",
         "[Default Applications]\nx-scheme-handler/ovane=ovane.desktop\ntext/plain=gedit.desktop\n"},
    };
    for (const auto &each : cases) {
        SCOPED_TRACE(each.name);
        // Overwrites the list from the case before, so the cases do not depend on their order.
        root.writeFile("home/tester/.config/mimeapps.list", each.before);

        ASSERT_TRUE(registration::registerHandler("/usr/bin/ovane", "Ovane"));

        EXPECT_EQ(readFile(configHome() + "/mimeapps.list"), each.after);
        EXPECT_EQ(runTool("xdg-mime", {"query", "default", "x-scheme-handler/ovane"}), "ovane.desktop");
    }
}

TEST_F(OvaneSchemeRegistrationTest, TheBaseFolderVariablesAreFollowed)
{
    environment.set("XDG_DATA_HOME", "/xdg/data");
    environment.set("XDG_CONFIG_HOME", "/xdg/config");

    ASSERT_TRUE(registration::registerHandler("/usr/bin/ovane", "Ovane"));

    // The variables were set without the root, and the files are expected below it: /xdg/data
    // becomes the root's xdg/data/applications.
    EXPECT_TRUE(QFile::exists(root.path() + "/xdg/data/applications/ovane.desktop"));
    EXPECT_TRUE(QFile::exists(root.path() + "/xdg/config/mimeapps.list"));
}

TEST_F(OvaneSchemeRegistrationTest, AFolderThatCannotBeWrittenIsAnError)
{
    // A plain file in the folder's place stops the write even for a superuser, whom permission
    // bits would not hold back.
    root.writeFile("home/tester/.local/share/applications", "a file where the folder belongs");
    // This list could be written, so finding it unchanged afterwards shows that a failed entry
    // does not leave a default pointing at it.
    root.writeFile("home/tester/.config/mimeapps.list", "[Default Applications]\n");
    QString why;

    EXPECT_FALSE(registration::registerHandler("/usr/bin/ovane", "Ovane", &why));

    EXPECT_TRUE(why.contains("ovane.desktop")) << why.toStdString();
    EXPECT_EQ(readFile(configHome() + "/mimeapps.list"), "[Default Applications]\n");
}

TEST_F(OvaneSchemeRegistrationTest, AnInstalledEntryTakesTheLinksAndIsNeverShadowed)
{
    // The package's entry, with the desktop's cache as the package's installation leaves it.
    root.writeFile("usr/share/applications/ovane.desktop",
                   "[Desktop Entry]\nType=Application\nName=Ovane\nComment=The catalog\n"
                   "Exec=/usr/bin/ovane %u\nIcon=ovane\nMimeType=x-scheme-handler/ovane;\n");
    ASSERT_EQ(runTool("update-desktop-database", {systemData() + "/applications"}), "");
    // The program path here differs from the one registered below, so an earlier entry has to be
    // recognised without a matching path.
    const QByteArray earlierOvanes = "[Desktop Entry]\nType=Application\nName=Ovane\n"
                                     "Exec=/usr/lib/zuno/ovane/Ovane %u\nIcon=ovane\nTerminal=false\n"
                                     "Categories=System;\nMimeType=x-scheme-handler/ovane;\n";
    // Same file name and same link type as the entry above, but another name and program: this one
    // must survive.
    const QByteArray usersOwn = "[Desktop Entry]\nType=Application\nName=Mine\nExec=/opt/mine %u\n"
                                "MimeType=x-scheme-handler/ovane;\n";
    const QByteArray defaults = "[Default Applications]\nx-scheme-handler/ovane=ovane.desktop\n";
    const struct {
        const char *what;
        QByteArray userEntry; // empty: none
        bool userEntryStays;
    } cases[] = {
        {"nothing of the user's", {}, false},
        {"the entry an earlier Ovane wrote at its start", earlierOvanes, false},
        {"an entry the user made", usersOwn, true},
    };
    for (const auto &each : cases) {
        SCOPED_TRACE(each.what);
        // The first case writes neither file, so it also shows that registering creates none when
        // the system's entry is there.
        if (!each.userEntry.isEmpty()) {
            root.writeFile("home/tester/.local/share/applications/ovane.desktop", each.userEntry);
            root.writeFile("home/tester/.config/mimeapps.list", defaults);
        }
        QString why;

        EXPECT_TRUE(registration::registerHandler("/home/tester/build/ovane/Ovane", "Ovane", &why))
            << why.toStdString();

        // The earlier Ovane's entry must be gone, since a user's entry of the same file name hides
        // the system's. The user's own entry stays, and the next check compares its bytes.
        EXPECT_EQ(QFile::exists(entryPath()), each.userEntryStays);
        if (each.userEntryStays) {
            EXPECT_EQ(readFile(entryPath()), each.userEntry);
        }
        // A missing list counts as empty, which is what the first case expects; the other two
        // expect the list exactly as it was written.
        EXPECT_EQ(QFile::exists(configHome() + "/mimeapps.list") ? readFile(configHome() + "/mimeapps.list")
                                                                 : QByteArray(),
                  each.userEntry.isEmpty() ? QByteArray() : defaults)
            << "the user's defaults are left as they are";
        // The tool prints just the file name, so the answer is the same whether the user's or the
        // system's entry is the one in force.
        EXPECT_EQ(runTool("xdg-mime", {"query", "default", "x-scheme-handler/ovane"}), "ovane.desktop");
        // Clears the user's folders for the next case; removing a file that is not there merely
        // returns false.
        QFile::remove(entryPath());
        QFile::remove(configHome() + "/mimeapps.list");
    }
}

} // namespace
