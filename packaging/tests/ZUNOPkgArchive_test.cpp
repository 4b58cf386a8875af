// Bundle packages built with the real ditto and mkbom stand-ins (privileged runs go through
// the fake privilege backend as the test's user) and read back with independent readers.

#include "packaging/ZUNOPkgArchive.h"
#include "packaging/format/BomReader.h"
#include "packaging/format/PosixCksum.h"
#include "packaging/tests/PackagingTest.h"
#include "platform/PropertyList.h"

#include <QFile>
#include <QFileInfo>
#include <archive.h>
#include <archive_entry.h>
#include <functional>
#include <gtest/gtest.h>

using namespace zuno;
using namespace zuno::packaging;
using namespace zuno::packaging::tests;

namespace {

// Format and filter hold libarchive's codes as of the last entry read, and stay 0 if no entry
// could be read.
struct CpioListing {
    QStringList names;
    int format = 0;
    int filter = 0;
};

// The entries of a compressed cpio archive as libarchive reads them.
CpioListing readCpio(const QString &path)
{
    CpioListing listing;
    archive *a = archive_read_new();
    archive_read_support_filter_all(a);
    archive_read_support_format_all(a);
    if (archive_read_open_filename(a, QFile::encodeName(path).constData(), 10240) == ARCHIVE_OK) {
        archive_entry *entry = nullptr;
        // The loop ends at the end of the archive and also on a read error, so a damaged archive
        // shows up as missing names in the caller's comparison.
        while (archive_read_next_header(a, &entry) == ARCHIVE_OK) {
            listing.names << QString::fromUtf8(archive_entry_pathname(entry));
            // Asked for inside the loop because libarchive settles the format only when it reads a
            // header.
            listing.format = archive_format(a);
            listing.filter = archive_filter_code(a, 0);
        }
    }
    archive_read_free(a);
    // Sorted so that the comparison does not depend on the order in which the entries were
    // archived.
    listing.names.sort();
    return listing;
}

// Recomputes the checksum from the payload file itself, for comparison with the one in the bill. A
// file that cannot be opened gives 0.
quint32 cksumOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    PosixCksum sum;
    sum.update(file.readAll());
    return sum.value();
}

class PkgArchiveTest : public PackagingTest {
protected:
    // Lays out the payload and the metadata inputs for every test. Major version 3 and minor
    // version 14 come back in package_version.
    PkgArchiveTest()
    {
        root.writeFile("payload/Applications/Foo.app/Contents/Info.plist", "<plist/>\n");
        root.writeFile("payload/usr/local/bin/foo", "#!/bin/sh\necho foo\n");
        QFile::link("foo", path("payload/usr/local/bin/foo-latest"));
        const QVariantMap info{
            {"CFBundleIdentifier", "com.example.foo"}, {"IFMajorVersion", "3"}, {"IFMinorVersion", "14"}};
        // EXPECT is used because gtest's ASSERT macros cannot be used in a constructor.
        EXPECT_TRUE(platform::writePropertyList(path("in/Info.plist"), info));
        root.writeFile("in/loc/en.lproj/Description.plist", "<plist/>\n");
        root.writeFile("in/loc/fr.lproj/Description.plist", "<plist/>\n");
        root.writeFile("in/scripts/preinstall", "#!/bin/sh\ntouch marker\n");
        root.writeFile("in/scripts/postinstall", "#!/bin/sh\n");
    }

    // A package set up to build from the fixture.
    void setUpBuild(ZUNOPkgArchive &pkg)
    {
        pkg.setArchiveFile(path("out/Foo.pkg"));
        pkg.setContentRootPath(path("payload"));
        pkg.setInfoPlistPath(path("in/Info.plist"));
        pkg.setLocalizationsPath(path("in/loc"));
        pkg.setScriptsPath(path("in/scripts"));
    }
};

} // namespace

TEST_F(PkgArchiveTest, ABuildLaysOutTheBundleThatIndependentReadersAccept)
{
    ZUNO_SKIP_UNLESS_ROOT(BuildsNeedRoot);
    ZUNOPkgArchive pkg;
    setUpBuild(pkg);
    ASSERT_TRUE(pkg.build()) << pkg.lastError().localizedDescription().toStdString();

    // Compares the whole listing, so an extra file fails the test just as a missing one does.
    EXPECT_EQ(
        itemsBelow(path("out/Foo.pkg")),
        QStringList({"Contents", "Contents/Archive.bom", "Contents/Archive.pax.gz", "Contents/Info.plist",
                     "Contents/PkgInfo", "Contents/Resources", "Contents/Resources/en.lproj",
                     "Contents/Resources/en.lproj/Description.plist", "Contents/Resources/fr.lproj",
                     "Contents/Resources/fr.lproj/Description.plist", "Contents/Resources/package_version",
                     "Contents/Resources/postinstall", "Contents/Resources/preinstall"}));
    EXPECT_EQ(readAll(path("out/Foo.pkg/Contents/Info.plist")), readAll(path("in/Info.plist")));
    // Built from IFMajorVersion and IFMinorVersion in the property list; the text has no line
    // break at its end.
    EXPECT_EQ(readAll(path("out/Foo.pkg/Contents/Resources/package_version")), "major: 3\nminor: 14");
    EXPECT_EQ(readAll(path("out/Foo.pkg/Contents/PkgInfo")), "pkmkrpkg1");
    for (const char *file :
         {"out/Foo.pkg/Contents/Resources/package_version", "out/Foo.pkg/Contents/PkgInfo"}) {
        // The generated files must be readable by group and others, not only by the user who built
        // the package.
        const QFile::Permissions permissions = QFileInfo(path(file)).permissions();
        EXPECT_TRUE(permissions.testFlags(QFile::ReadGroup | QFile::ReadOther)) << file;
    }

    const QStringList payloadItems = itemsBelow(path("payload"));
    // Both the archive and the bill name items relative to the payload with a leading "./" and
    // include the root as ".", so one sorted list serves for both.
    QStringList expectedNames{"."};
    for (const QString &item : payloadItems)
        expectedNames << "./" + item;
    expectedNames.sort();
    const CpioListing cpio = readCpio(path("out/Foo.pkg/Contents/Archive.pax.gz"));
    EXPECT_EQ(cpio.names, expectedNames);
    EXPECT_EQ(cpio.format, ARCHIVE_FORMAT_CPIO_POSIX);
    EXPECT_EQ(cpio.filter, ARCHIVE_FILTER_GZIP);

    BomReader bom;
    ZUNOError error;
    ASSERT_TRUE(bom.open(path("out/Foo.pkg/Contents/Archive.bom"), &error))
        << error.localizedDescription().toStdString();
    QStringList bomPaths;
    for (const BomEntry &entry : bom.entries()) {
        bomPaths << entry.path;
        if (entry.type == 1) {
            // mid(1) drops the leading dot: "./usr/local/bin/foo" becomes "/usr/local/bin/foo",
            // which is appended to the payload path.
            EXPECT_EQ(entry.checksum, cksumOf(path("payload") + entry.path.mid(1))) << qPrintable(entry.path);
        }
    }
    bomPaths.sort();
    EXPECT_EQ(bomPaths, expectedNames);
}

// An empty folder is a valid input, while a null path fails the build, as does a property list
// that does not exist.
TEST_F(PkgArchiveTest, ResourceFoldersMayBeEmptyButMustBeSet)
{
    ZUNO_SKIP_UNLESS_ROOT(BuildsNeedRoot);
    root.makePath("empty/");
    const struct {
        const char *name;
        std::function<void(ZUNOPkgArchive &)> change;
        bool built;
    } cases[] = {
        {"empty localizations", [this](ZUNOPkgArchive &pkg) { pkg.setLocalizationsPath(path("empty")); },
         true},
        {"empty scripts", [this](ZUNOPkgArchive &pkg) { pkg.setScriptsPath(path("empty")); }, true},
        {"unset localizations", [](ZUNOPkgArchive &pkg) { pkg.setLocalizationsPath(QString()); }, false},
        {"unset scripts", [](ZUNOPkgArchive &pkg) { pkg.setScriptsPath(QString()); }, false},
        {"missing Info.plist", [this](ZUNOPkgArchive &pkg) { pkg.setInfoPlistPath(path("in/None.plist")); },
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the package of the previous case, so that a build which should fail does not
        // find an earlier result.
        QDir(path("out")).removeRecursively();
        ZUNOPkgArchive pkg;
        setUpBuild(pkg);
        // Applied after setUpBuild(), which would otherwise overwrite the changed path.
        c.change(pkg);
        EXPECT_EQ(pkg.build(), c.built);
        // The error must be null exactly when the build succeeds, so a failure without an error
        // also fails the test.
        EXPECT_EQ(pkg.lastError().isNull(), c.built);
    }
}

TEST_F(PkgArchiveTest, APrivilegedDittoThatWritesNothingFailsTheBuild)
{
    ZUNO_SKIP_UNLESS_ROOT(BuildsNeedRoot);
    // The fake replaces ditto and leaves no archive behind, so the build has to notice the absent
    // file itself. The bill must not exist either, which means the build stops before that step.
    fakeTool("/usr/bin/ditto");
    ZUNOPkgArchive pkg;
    setUpBuild(pkg);
    EXPECT_FALSE(pkg.build());
    EXPECT_FALSE(QFileInfo::exists(path("out/Foo.pkg/Contents/Archive.bom")));
    EXPECT_EQ(pkg.lastErrorDescription(), "Failed to create PKG Archive.pax.gz file");
}

TEST_F(PkgArchiveTest, ExtractedMetadataKeepsThePropertyListLocalizationsAndScripts)
{
    ZUNO_SKIP_UNLESS_ROOT(BuildsNeedRoot);
    ZUNOPkgArchive built;
    setUpBuild(built);
    ASSERT_TRUE(built.build());
    // Resources also holds package_version and the localizations, so the scripts must be picked
    // out; neither this extra file nor those may reach back/scripts.
    root.writeFile("out/Foo.pkg/Contents/Resources/notes.txt", "not a script\n");

    ZUNOPkgArchive pkg(path("out/Foo.pkg"));
    pkg.setInfoPlistPath(path("back/Info.plist"));
    pkg.setLocalizationsPath(path("back/loc"));
    pkg.setScriptsPath(path("back/scripts"));
    // Only the parent folder is made here; loc and scripts below it are left to the extraction.
    root.makePath("back/");
    ASSERT_TRUE(pkg.extractMetadataFiles()) << pkg.lastError().localizedDescription().toStdString();
    EXPECT_EQ(readAll(path("back/Info.plist")), readAll(path("in/Info.plist")));
    EXPECT_EQ(itemsBelow(path("back/loc")), itemsBelow(path("in/loc")));
    EXPECT_EQ(itemsBelow(path("back/scripts")), QStringList({"postinstall", "preinstall"}));

    // Without any ".lproj" folder nothing is to be copied, which is no failure.
    QDir(path("out/Foo.pkg/Contents/Resources/en.lproj")).removeRecursively();
    QDir(path("out/Foo.pkg/Contents/Resources/fr.lproj")).removeRecursively();
    // A new target is used because back/loc already exists from the first extraction; back/none
    // must not be created when there is nothing to put in it.
    pkg.setLocalizationsPath(path("back/none"));
    EXPECT_TRUE(pkg.extractMetadataFiles());
    EXPECT_FALSE(QFileInfo::exists(path("back/none")));
}
