// Extraction of bundle and flat packages end to end with the real stand-ins (hdiutil,
// installer, xar, ditto): payloads land in the content folder, the property list, scripts
// and localizations are kept, and no package script ever runs.

#include "packaging/ZUNOFlatPkgArchive.h"
#include "packaging/ZUNOPkgArchive.h"
#include "packaging/format/BomWriter.h"
#include "packaging/format/CpioPayload.h"
#include "packaging/format/XarReader.h"
#include "packaging/format/tests/PackageFixtures.h"
#include "packaging/tests/PackagingTest.h"
#include "platform/FileSystem.h"
#include "platform/PropertyList.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <thread>

using namespace zuno;
using namespace zuno::packaging;
using namespace zuno::packaging::tests;
namespace fixtures = zuno::packaging::testing;

namespace {

// In the order itemsBelow sorts by. The nine entries match the numberOfFiles that componentInfo
// states, so a change to the payload has to be made in the fixture's constructor, here and there.
const QStringList kPayloadItems{"Applications",
                                "Applications/Foo.app",
                                "Applications/Foo.app/Contents",
                                "Applications/Foo.app/Contents/Info.plist",
                                "usr",
                                "usr/local",
                                "usr/local/bin",
                                "usr/local/bin/foo",
                                "usr/local/bin/foo-latest"};

// The scripts text goes in unchanged and must bring its own indentation and final newline. One
// test compares the result byte for byte with a description read back from an archive.
QByteArray componentInfo(const QString &identifier, const QByteArray &scripts)
{
    return "<pkg-info format-version=\"2\" identifier=\"" + identifier.toUtf8() +
           "\" version=\"3.0\" install-location=\"/\" auth=\"root\">\n  <payload numberOfFiles=\"9\" "
           "installKBytes=\"4\"/>\n" +
           scripts + "</pkg-info>\n";
}

// Names only two of the four scripts the fixture writes, yet extraction is expected to bring out
// all four.
const QByteArray kTwoScripts = "  <scripts>\n    <preinstall file=\"./preinstall\"/>\n    <postinstall "
                               "file=\"./postinstall\"/>\n  </scripts>\n";

// Writes one payload and one set of scripts, wraps them in packages of different shapes and checks
// what an extraction leaves behind. A test makes a package, points an archive at output folders
// with prepare, extracts, and then calls expectExtracted.
class PkgExtractionTest : public PackagingTest {
protected:
    PkgExtractionTest()
    {
        root.writeFile("payload/Applications/Foo.app/Contents/Info.plist", "<plist/>\n");
        root.writeFile("payload/usr/local/bin/foo", "foo\n");
        // The target is relative, so the link still points to the foo beside it wherever the
        // payload is copied.
        QFile::link("foo", path("payload/usr/local/bin/foo-latest"));
        // Each script would leave a marker behind if anything ran it.
        for (const char *name : {"preinstall", "postinstall", "preflight", "InstallationCheck"}) {
            const QString script =
                root.writeFile(QString("scripts/") + name, "#!/bin/sh\ntouch '" + marker().toUtf8() + "'\n");
            // The owner may execute the scripts, so a missing marker means that nothing ran them
            // and not that they could not run.
            QFile(script).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                         QFileDevice::ExeOwner);
        }
    }

    // Lies directly in the root, outside the payload, scripts and output folders, so it would
    // never alter their listings. The scripts hold it as an absolute path, which works from any
    // working folder.
    QString marker() const { return root.path() + "/marker"; }

    // A component folder: description, bill of materials, payload and scripts archives.
    void writeComponent(const QString &folder, const QByteArray &info)
    {
        // The asserts need a function that returns void, and a failed one leaves only this helper,
        // not the test that called it.
        root.writeFile(folder + "/PackageInfo", info);
        ASSERT_TRUE(BomWriter::write(path("payload"), path(folder + "/Bom")));
        ASSERT_TRUE(CpioPayload::write(path("payload"), path(folder + "/Payload")));
        ASSERT_TRUE(CpioPayload::write(path("scripts"), path(folder + "/Scripts")));
    }

    // A flat package that is one component.
    QString singleComponentPackage()
    {
        // PackageInfo lies at the top of the archive with no Distribution above it, unlike in a
        // product archive.
        writeComponent("single", componentInfo("com.example.one", kTwoScripts));
        fixtures::writeXar(path("One.pkg"), path("single"), {"Bom", "PackageInfo", "Payload", "Scripts"});
        return path("One.pkg");
    }

    // A product archive whose only component is "app.pkg".
    QString appComponentPackage()
    {
        // The reference "#app.pkg" names the component's folder within the archive, so the two
        // must change together.
        root.writeFile("product/Distribution", "<installer-gui-script><pkg-ref id=\"a\">#app.pkg</pkg-ref>"
                                               "</installer-gui-script>\n");
        writeComponent("product/app.pkg", componentInfo("com.example.app", kTwoScripts));
        fixtures::writeXar(path("App.pkg"), path("product"),
                           {"Distribution", "app.pkg", "app.pkg/Bom", "app.pkg/PackageInfo",
                            "app.pkg/Payload", "app.pkg/Scripts"});
        return path("App.pkg");
    }

    // Our own product archive, built from the payload with the scripts.
    QString builtPackage()
    {
        const QVariantMap info{{"CFBundleIdentifier", "com.example.foo"},
                               {"CFBundleShortVersionString", "2.1"},
                               {"CFBundleGetInfoString", "Foo"}};
        // An ASSERT cannot be used in a function that returns a value, so failures here are
        // recorded and the path is returned all the same.
        EXPECT_TRUE(platform::writePropertyList(path("in/Info.plist"), info));
        root.writeFile("in/Resources/en.lproj/Description.plist", "<plist/>\n");
        // The paths are inputs here, read by build; prepare sets the same properties as places for
        // extract to write to. The build needs root, so callers skip before they get here.
        ZUNOFlatPkgArchive pkg(path("Built.pkg"));
        pkg.setContentRootPath(path("payload"));
        pkg.setInfoPlistPath(path("in/Info.plist"));
        pkg.setScriptsPath(path("scripts"));
        EXPECT_TRUE(pkg.build()) << pkg.lastError().localizedDescription().toStdString();
        return path("Built.pkg");
    }

    // Everything goes below out, so extractions with different names never share a folder.
    void prepare(ZUNOBasePkgArchive &pkg, const QString &out)
    {
        pkg.setContentRootPath(path(out + "/content"));
        pkg.setInfoPlistPath(path(out + "/meta/Info.plist"));
        pkg.setScriptsPath(path(out + "/meta/scripts"));
    }

    // What every extraction leaves: the payload, the scripts, no marker, no work folder.
    void expectExtracted(const QString &out, const QString &identifier)
    {
        EXPECT_EQ(itemsBelow(path(out + "/content")), kPayloadItems);
        EXPECT_EQ(
            platform::readPropertyList(path(out + "/meta/Info.plist")).toMap().value("CFBundleIdentifier"),
            identifier);
        EXPECT_EQ(itemsBelow(path(out + "/meta/scripts")),
                  (QStringList{"InstallationCheck", "postinstall", "preflight", "preinstall"}));
        EXPECT_FALSE(QFileInfo::exists(marker())) << "a package script ran";
        // Work folders are made below TMPDIR, which the fixture has set to tmp. Any still there
        // was left behind, so this must run only when no extraction is under way.
        EXPECT_EQ(QDir(tmp).entryList({"vessloPkgTmp*"}, QDir::AllEntries | QDir::Hidden), QStringList());
    }
};

} // namespace

TEST_F(PkgExtractionTest, FlatPackagesOfEveryShapeExtract)
{
    // Must stand before the table, whose first entry already builds a package.
    ZUNO_SKIP_UNLESS_ROOT(BuildsNeedRoot);
    const struct {
        const char *name;
        QString package;
        QString identifier;
    } cases[] = {
        {"our own product archive", builtPackage(), "com.example.foo"},
        {"a single component", singleComponentPackage(), "com.example.one"},
        {"a component that is not payload.pkg", appComponentPackage(), "com.example.app"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ZUNOFlatPkgArchive pkg(c.package);
        // The case's name is also its output folder. The check after the loop reads "our own
        // product archive/meta", so renaming that case means changing the path there.
        prepare(pkg, c.name);
        ASSERT_TRUE(pkg.extract()) << pkg.lastErrorDescription().toStdString();
        expectExtracted(c.name, c.identifier);
    }
    // Our own package keeps its localizations beside the property list.
    EXPECT_EQ(itemsBelow(path("our own product archive/meta")),
              (QStringList{"Info.plist", "en.lproj", "en.lproj/Description.plist", "scripts",
                           "scripts/InstallationCheck", "scripts/postinstall", "scripts/preflight",
                           "scripts/preinstall"}));
}

// Starts from a lone component and expects it back inside a product archive as payload.pkg, with
// its Scripts entry gone and the scripts element in its description emptied.
TEST_F(PkgExtractionTest, TheScriptFreeCopyIsAPrivateProductArchiveWithoutScripts)
{
    ZUNOFlatPkgArchive pkg(singleComponentPackage());
    const QString copy = pkg.disableInstallScripts();
    // Stops if the package itself comes back: its folder is the test's root, and the checks below
    // are about a work folder.
    ASSERT_NE(copy, pkg.archiveFile());
    const QString work = QFileInfo(copy).path();
    EXPECT_EQ(QFileInfo(work).path(), tmp);
    EXPECT_TRUE(QFileInfo(work).fileName().startsWith("vessloPkgTmp.")) << work.toStdString();
    // A single one of these six bits fails the check: mode 0700 passes, 0710 does not.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_FALSE(QFileInfo(work).permissions() & others) << "only this process may enter the work folder";
    EXPECT_EQ(QFileInfo(copy).fileName(), "One.pkg");

    XarReader reader;
    ASSERT_TRUE(reader.open(copy));
    QStringList paths;
    for (const XarEntry *entry : reader.allEntries())
        paths << entry->path;
    EXPECT_EQ(paths, (QStringList{"Distribution", "Resources", "payload.pkg", "payload.pkg/PackageInfo",
                                  "payload.pkg/Bom", "payload.pkg/Payload"}));
    // The indexes follow the order checked just above: 0 is Distribution and 3 is
    // payload.pkg/PackageInfo.
    const QList<const XarEntry *> all = reader.allEntries();
    EXPECT_TRUE(reader.data(*all[0]).contains("<title>Vesslo temp package</title>"));
    // All but the scripts element must be unchanged to the byte, including the identifier and the
    // install location.
    EXPECT_EQ(reader.data(*all[3]), componentInfo("com.example.one", "  <scripts></scripts>\n"));

    // Turning the scripts on again ends the copy's life: its whole work folder is deleted, not
    // just the package in it.
    EXPECT_TRUE(pkg.reenableInstallScripts());
    EXPECT_FALSE(QFileInfo::exists(work));
}

TEST_F(PkgExtractionTest, ABundleExtractsWithItsScriptsNamedAsBefore)
{
    const QVariantMap info{{"CFBundleIdentifier", "com.example.tool"}, {"IFPkgFlagDefaultLocation", "/"}};
    ASSERT_TRUE(platform::writePropertyList(path("Tool.pkg/Contents/Info.plist"), info));
    ASSERT_TRUE(CpioPayload::write(path("payload"), path("Tool.pkg/Contents/Archive.pax.gz")));
    // The scripts lie directly in Resources next to the localization, so the extraction has to
    // tell the two apart.
    ASSERT_TRUE(platform::copyItemTree(path("scripts"), path("Tool.pkg/Contents/Resources")));
    root.writeFile("Tool.pkg/Contents/Resources/fr.lproj/Description.plist", "<plist/>\n");
    ZUNOPkgArchive pkg(path("Tool.pkg"));
    prepare(pkg, "out");
    // Set apart from the scripts folder, so expectExtracted can still demand exactly the four
    // scripts there.
    pkg.setLocalizationsPath(path("out/meta/localizations"));

    ASSERT_TRUE(pkg.extract()) << pkg.lastErrorDescription().toStdString();
    expectExtracted("out", "com.example.tool");
    EXPECT_EQ(itemsBelow(path("out/meta/localizations")),
              (QStringList{"fr.lproj", "fr.lproj/Description.plist"}));
    // The source bundle must come out of the extraction as it went in, with each script under its
    // own name and nothing added.
    EXPECT_EQ(itemsBelow(path("Tool.pkg/Contents/Resources")),
              (QStringList{"InstallationCheck", "fr.lproj", "fr.lproj/Description.plist", "postinstall",
                           "preflight", "preinstall"}));
}

// Both archives read the same package file and make their work folders below the same TMPDIR; only
// the objects and the output folders differ.
TEST_F(PkgExtractionTest, TwoExtractionsOnTwoThreadsKeepApart)
{
    ZUNO_SKIP_UNLESS_ROOT(BuildsNeedRoot);
    const QString package = builtPackage();
    ZUNOFlatPkgArchive first(package);
    ZUNOFlatPkgArchive second(package);
    prepare(first, "first");
    prepare(second, "second");
    bool firstDone = false;
    bool secondDone = false;
    // A plain bool is enough, as secondDone is written on the other thread and read only after the
    // join.
    std::thread other([&] { secondDone = second.extract(); });
    firstDone = first.extract();
    other.join();
    EXPECT_TRUE(firstDone) << first.lastErrorDescription().toStdString();
    EXPECT_TRUE(secondDone) << second.lastErrorDescription().toStdString();
    // Checked after both have ended, since the work folder of an extraction still running would
    // count as left behind.
    expectExtracted("first", "com.example.foo");
    expectExtracted("second", "com.example.foo");
}
