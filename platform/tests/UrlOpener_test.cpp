/*
 * Checks how SystemUrlOpener finds applications from desktop entries and default lists, and how it
 * hands an address to the opener tool. The fixture points the XDG variables into a temporary root,
 * and the tests write entries and lists there before asking. Results are a name and icon, or the
 * path of an entry file, depending on the method asked.
 */
#include "platform/ToolMap.h"
#include "platform/UrlOpener.h"
#include "testing/FakeTool.h"
#include "testing/ScopedEnvironment.h"
#include "testing/TempRoot.h"
#include "testing/Wait.h"

#include <gtest/gtest.h>

using namespace zuno::platform;

namespace {

// The desktop's folders inside a temporary root: personal and system configuration, personal
// and system applications.
class DefaultApplicationTest : public zuno::testing::TempRootTest {
protected:
    // The XDG variables lead into the temporary root, so the lists and entries installed on the
    // machine do not decide the results. The desktop's name is unset, so a desktop's own list
    // plays no part until a test sets one.
    DefaultApplicationTest()
    {
        environment.set("XDG_CONFIG_HOME", QFile::encodeName(root.path() + "/config"));
        environment.set("XDG_CONFIG_DIRS", QFile::encodeName(root.path() + "/etc/xdg"));
        environment.set("XDG_DATA_HOME", QFile::encodeName(root.path() + "/share"));
        environment.set("XDG_DATA_DIRS", QFile::encodeName(root.path() + "/usr/share"));
        environment.unset("XDG_CURRENT_DESKTOP");
    }
    // Writes a default list with decoys: ignored.desktop stands under another section and under
    // another type, and no test here installs it. The handlers text goes in as given, so it may be
    // one identifier or several separated by semicolons.
    void defaults(const QString &list, const QByteArray &handlers)
    {
        root.writeFile(list, "[Added Associations]\nx-scheme-handler/http=ignored.desktop;\n"
                             "[Default Applications]\ntext/html=ignored.desktop\nx-scheme-handler/http=" +
                                 handlers + "\n");
    }
    // Installs an entry for all users. The translated name before the plain one and the action's
    // name after it are decoys: for "First Browser", neither "Nicht" nor "New Window" may be
    // returned.
    void application(const QString &id, const QByteArray &name, const QByteArray &icon)
    {
        root.writeFile("usr/share/applications/" + id,
                       "[Desktop Entry]\nType=Application\nName[de]=Nicht\nName=" + name + "\nIcon=" + icon +
                           "\n\n[Desktop Action window]\nName=New Window\n");
    }
    // Each call makes a new opener, so no opener object is carried over from before a test changed
    // the files.
    DefaultApplication browser() { return SystemUrlOpener().defaultApplicationForScheme("http"); }

    zuno::testing::ScopedEnvironment environment;
};

TEST_F(DefaultApplicationTest, TheMostPersonalListNamingAnInstalledApplicationWins)
{
    // With no list and no entry, the answer is an empty name, not a failure.
    EXPECT_EQ(browser().name, "");

    application("first.desktop", "First Browser", "first-browser");
    application("second.desktop", "Second Browser", "/opt/second/icon.png");
    defaults("usr/share/applications/defaults.list", "first.desktop");
    EXPECT_EQ(browser().name, "First Browser");
    EXPECT_EQ(browser().iconName, "first-browser");

    // A personal list comes first; an application it names that is not installed is passed over.
    defaults("config/mimeapps.list", "missing.desktop;second.desktop;");
    // missing.desktop has no entry file, so the search moves on to the second identifier in the
    // same list.
    EXPECT_EQ(browser().name, "Second Browser");
    EXPECT_EQ(browser().iconName, "/opt/second/icon.png");

    // The current desktop's own list comes before the general one.
    environment.set("XDG_CURRENT_DESKTOP", "Other:Test");
    // The variable holds two names, Other and Test. There is no list for the first, so the second
    // is used, in lower case in the file name.
    defaults("config/test-mimeapps.list", "first.desktop");
    EXPECT_EQ(browser().name, "First Browser");
}

TEST_F(DefaultApplicationTest, IdentifiersAndFilesFindTheDefaultApplicationOfTheirContentType)
{
    application("fake-reader.desktop", "Reader", "reader");
    application("fake-editor.desktop", "Editor", "editor");
    const QString reader = root.path() + "/usr/share/applications/fake-reader.desktop";
    const QString editor = root.path() + "/usr/share/applications/fake-editor.desktop";
    // An EPUB is a zip archive whose first entry, "mimetype", names the type.
    const QByteArray epub =
        QByteArray("PK\x03\x04", 4) + QByteArray(26, '\0') + "mimetypeapplication/epub+zip";
    const QString book = root.writeFile("files/guide.epub", epub);
    // Same bytes without a suffix, so only the content can tell the type.
    const QString unnamedBook = root.writeFile("files/guide", epub);
    const QString notes = root.writeFile("files/notes.txt", "Some words.\n");
    // Content types come from the system's MIME database, which the data folders must hold.
    ASSERT_TRUE(QFile::link("/usr/share/mime", root.makePath("usr/share") + "/mime"));
    // One opener serves the whole test, so it must also notice the default list written after its
    // creation.
    SystemUrlOpener opener;

    // No defaults set: no reader, no viewer.
    EXPECT_TRUE(opener.applicationForBundleIdentifier("com.apple.iBooksX").isNull());
    // QString compares null and empty as equal, so this accepts either, while the isNull() check
    // above asks for null.
    EXPECT_EQ(opener.defaultApplicationForFile(book), QStringLiteral(""));

    // The first two identifiers below are answered through these types: the book reader through
    // application/epub+zip, the text editor through text/plain.
    root.writeFile("config/mimeapps.list",
                   "[Default Applications]\napplication/epub+zip=fake-reader.desktop\n"
                   "text/plain=fake-editor.desktop\n");
    const struct {
        QString identifier;
        QString entry; // null: stands for nothing
    } identifiers[] = {
        {"com.apple.iBooksX", reader},
        {"com.apple.TextEdit", editor},
        {"com.apple.appstore", QString()}, // no store handler registered
        {"com.example.Other", QString()},
    };
    for (const auto &c : identifiers)
        EXPECT_EQ(opener.applicationForBundleIdentifier(c.identifier), c.entry) << c.identifier.toStdString();
    EXPECT_EQ(opener.defaultApplicationForFile(book), reader);
    EXPECT_EQ(opener.defaultApplicationForFile(unnamedBook), reader) << "told by its data";
    EXPECT_EQ(opener.defaultApplicationForFile(notes), editor);
}

TEST_F(DefaultApplicationTest, AnInstalledHandlerOfASchemeIsAnEntryOfTheSystemsFolders)
{
    const auto handler = [] { return SystemUrlOpener().installedApplicationForScheme("ovane"); };
    // Builds an entry file's text; the second argument adds lines such as Hidden=true to the same
    // section.
    const auto entry = [](const QByteArray &mimeTypes, const QByteArray &more = {}) {
        return "[Desktop Entry]\nType=Application\nName=Some\nExec=some %u\nMimeType=" + mimeTypes + "\n" +
               more;
    };
    EXPECT_TRUE(handler().isNull()) << "none installed";

    // The user's own entries, entries of other schemes and removed entries do not count.
    root.writeFile("share/applications/own.desktop", entry("x-scheme-handler/ovane;"));
    // "ovanes" begins with "ovane", so the scheme must be compared as a whole.
    root.writeFile("usr/share/applications/other.desktop", entry("x-scheme-handler/ovanes;text/plain;"));
    root.writeFile("usr/share/applications/removed.desktop",
                   entry("x-scheme-handler/ovane;", "Hidden=true\n"));
    // The content would match, but the file name does not end in .desktop.
    root.writeFile("usr/share/applications/notes.txt", entry("x-scheme-handler/ovane;"));
    EXPECT_TRUE(handler().isNull()) << handler().toStdString();

    // An entry in a sub-folder counts as well.
    const QString installed = root.writeFile("usr/share/applications/zuno/ovane.desktop",
                                             entry("text/plain;x-scheme-handler/ovane"));
    // The type matches in last place and without a closing semicolon, and the answer is the
    // entry's full path.
    EXPECT_EQ(handler(), installed);
}

TEST(SystemUrlOpener, HandsTheAddressToTheOpenerTool)
{
    zuno::testing::ScopedTempRoot root;
    const zuno::testing::FakeTool open(root.path(), "xdg-open");
    // openUrl() reaches its tool through the tool map, so the override puts the recording fake in
    // its place.
    overrideTool("/usr/bin/open", open.path());
    EXPECT_TRUE(SystemUrlOpener().openUrl(QUrl("https://a.example/some page?q=1")));
    // A true result does not show that the tool has already run, so its record is waited for
    // before the arguments are read.
    EXPECT_TRUE(zuno::testing::waitUntil([&] { return open.runCount() == 1; }));
    // The address arrives as a single argument with its space encoded as %20.
    EXPECT_EQ(open.recordedArguments(), QStringList{"https://a.example/some%20page?q=1"});
    overrideTool("/usr/bin/open", QString());
}

} // namespace
