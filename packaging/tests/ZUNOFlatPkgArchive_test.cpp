// Flat packages built with the real ditto and mkbom stand-ins and read back with XarReader,
// and the rewriting of a component's "PackageInfo" for the script-free copy.

#include "packaging/ZUNOFlatPkgArchive.h"
#include "packaging/ZUNOPkgArchive.h"
#include "packaging/format/XarReader.h"
#include "packaging/tests/PackagingTest.h"
#include "platform/PropertyList.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

using namespace zuno;
using namespace zuno::packaging;
using namespace zuno::packaging::tests;

namespace {

// Depth first, with a folder ahead of its children. The result follows the tree, which need not be
// the order of the ids.
void flatten(const QList<XarEntry> &entries, QList<XarEntry> *all)
{
    for (const XarEntry &entry : entries) {
        *all << entry;
        flatten(entry.children, all);
    }
}

// Every entry of the archive in the order it was added.
QList<XarEntry> entriesOf(const QString &path)
{
    XarReader reader;
    // An archive that cannot be opened gives an empty list, so a test fails on the comparison with
    // the expected paths.
    QList<XarEntry> all;
    if (!reader.open(path))
        return all;
    flatten(reader.entries(), &all);
    // Sorting by id undoes the grouping by folder that the tree walk brings in.
    std::sort(all.begin(), all.end(), [](const XarEntry &a, const XarEntry &b) { return a.id < b.id; });
    return all;
}

// The entry paths as libarchive's own xar reader sees them, folders with a final "/" cut.
QStringList libarchivePaths(const QString &path)
{
    QStringList paths;
    archive *reader = archive_read_new();
    // No other format is enabled, so a file in another format gives an empty list.
    archive_read_support_format_xar(reader);
    if (archive_read_open_filename(reader, QFile::encodeName(path).constData(), 10240) == ARCHIVE_OK) {
        archive_entry *entry = nullptr;
        // The comparison yields true or false, which chopped takes as 1 or 0 characters to cut. A
        // damaged header ends the loop like the end of the archive does, and the shorter list then
        // fails the caller's comparison.
        while (archive_read_next_header(reader, &entry) == ARCHIVE_OK)
            paths << QString::fromUtf8(archive_entry_pathname(entry))
                         .chopped(archive_entry_filetype(entry) == AE_IFDIR &&
                                  QByteArray(archive_entry_pathname(entry)).endsWith('/'));
    }
    // The reader is freed whether or not the file could be opened.
    archive_read_free(reader);
    return paths;
}

class FlatPkgArchiveTest : public PackagingTest {
protected:
    // The payload has nine items: Applications, Foo.app, Contents and Info.plist, then usr, local,
    // bin, foo and the link foo-latest. The tests expect this number in PackageInfo, so adding a
    // file here changes their expected values.
    FlatPkgArchiveTest()
    {
        root.writeFile("payload/Applications/Foo.app/Contents/Info.plist", "<plist/>\n");
        root.writeFile("payload/usr/local/bin/foo", "foo\n");
        QFile::link("foo", path("payload/usr/local/bin/foo-latest"));
        const QVariantMap info{{"CFBundleIdentifier", "com.example.foo"},
                               {"CFBundleShortVersionString", "2.1"},
                               {"CFBundleGetInfoString", "Foo"}};
        // The ASSERT macros cannot be used in a constructor, so a failed write is noted and the
        // test still runs.
        EXPECT_TRUE(platform::writePropertyList(path("in/Info.plist"), info));
        root.writeFile("in/Resources/en.lproj/Description.plist", "<plist/>\n");
        // There is a postinstall and deliberately no preinstall, which lets the tests see that a
        // missing script is not named.
        root.writeFile("scripts/postinstall", "#!/bin/sh\n");
    }

    // The file, payload, property list and scripts are the inputs the tests share. A null scripts
    // path means a package without scripts.
    void setUpBuild(ZUNOFlatPkgArchive &pkg, const QString &scripts)
    {
        pkg.setArchiveFile(path("out/Foo.pkg"));
        pkg.setContentRootPath(path("payload"));
        pkg.setInfoPlistPath(path("in/Info.plist"));
        pkg.setScriptsPath(scripts);
    }
};

} // namespace

TEST_F(FlatPkgArchiveTest, ABuildAddsTheEntriesInLayoutOrderWithTheirEncodings)
{
    ZUNO_SKIP_UNLESS_ROOT(BuildsNeedRoot);
    // Both cases write to the same path. The second must therefore replace the first package, or
    // its entries would not match the expected list.
    const struct {
        const char *name;
        QString scripts;
        QStringList components;
    } cases[] = {
        {"without scripts", QString(), {"payload.pkg/PackageInfo", "payload.pkg/Bom", "payload.pkg/Payload"}},
        {"with scripts",
         path("scripts"),
         {"payload.pkg/PackageInfo", "payload.pkg/Bom", "payload.pkg/Payload", "payload.pkg/Scripts"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ZUNOFlatPkgArchive pkg;
        setUpBuild(pkg, c.scripts);
        ASSERT_TRUE(pkg.build()) << pkg.lastError().localizedDescription().toStdString();
        // The temporary folder has to be gone after a successful build.
        EXPECT_FALSE(QFileInfo::exists(pkg.buildTempDir()));

        QStringList paths;
        for (const XarEntry &entry : entriesOf(path("out/Foo.pkg"))) {
            paths << entry.path;
            // Folders carry no data and so have no encoding to check.
            if (!entry.data)
                continue;
            // Payload and Scripts are stored as they are, while the other files, such as
            // Distribution and Bom, are compressed with gzip inside the archive.
            const bool stored = entry.path.endsWith("Payload") || entry.path.endsWith("Scripts");
            EXPECT_EQ(entry.data->encoding, stored ? XarEncodingNone : XarEncodingGzip)
                << qPrintable(entry.path);
        }
        // The comparison is made unsorted, so the order counts: Distribution first, then the
        // resources, then the component. The property list lands inside Resources although its
        // source lies beside that folder.
        EXPECT_EQ(paths,
                  QStringList({"Distribution", "Resources", "Resources/Info.plist", "Resources/en.lproj",
                               "Resources/en.lproj/Description.plist", "payload.pkg"}) +
                      c.components);
        QStringList sorted = paths;
        sorted.sort();
        // libarchive may list the entries in another order, so both lists are sorted and just the
        // set of paths is compared.
        QStringList read = libarchivePaths(path("out/Foo.pkg"));
        read.sort();
        EXPECT_EQ(read, sorted) << "libarchive reads the same table of contents";
    }
}

TEST_F(FlatPkgArchiveTest, OnlyTheScriptsThatExistAreNamedInThePackageInfo)
{
    ZUNO_SKIP_UNLESS_ROOT(BuildsNeedRoot);
    ZUNOFlatPkgArchive pkg;
    setUpBuild(pkg, path("scripts"));
    // The steps are called one by one, in the order they need, because a full build would remove
    // the temporary folder before PackageInfo could be read.
    ASSERT_TRUE(pkg.buildFileStructure());
    ASSERT_TRUE(pkg.buildPackageMetadata());
    // A script that is not in the folder gives a null path, and that keeps its element out of
    // PackageInfo.
    EXPECT_TRUE(pkg.preinstall().isNull());
    EXPECT_EQ(pkg.postinstall(), path("scripts/postinstall"));
    const QByteArray info = readAll(pkg.payloadDir() + "/PackageInfo");
    EXPECT_TRUE(info.contains("<postinstall file=\"./postinstall\"/>")) << info.constData();
    EXPECT_FALSE(info.contains("preinstall")) << info.constData();
    // The nine items are the payload made in the fixture's constructor; folders and the link count
    // as well as files.
    EXPECT_TRUE(info.contains("numberOfFiles=\"9\"")) << info.constData();
}

TEST_F(FlatPkgArchiveTest, FlightsWithoutScriptsFailTheFinalArchive)
{
    ZUNO_SKIP_UNLESS_ROOT(BuildsNeedRoot);
    ZUNOFlatPkgArchive pkg;
    setUpBuild(pkg, QString());
    // A flight is asked for while no scripts folder is set, and that makes the whole build fail.
    pkg.setPreflight("pre");
    EXPECT_FALSE(pkg.build());
    // The temporary folder is removed after a failure too.
    EXPECT_FALSE(QFileInfo::exists(pkg.buildTempDir()));
}

TEST_F(FlatPkgArchiveTest, ThePackageInfoRewriteEmptiesTheScriptsElementOnly)
{
    // In the first case everything between the opening and closing tag goes, line breaks included,
    // and both tags stay. A body of one character and a self-closing element are left alone. An
    // element inside a comment does not count: it is passed over when a real one follows, and is
    // no reason to write when none does.
    const struct {
        const char *name;
        QByteArray text;
        QByteArray rewritten; // empty: nothing written
    } cases[] = {
        {"two script lines",
         "<pkg-info>\n  <scripts>\n    <preinstall file=\"./preinstall\"/>\n    <postinstall "
         "file=\"./postinstall\"/>\n  </scripts>\n</pkg-info>\n",
         "<pkg-info>\n  <scripts></scripts>\n</pkg-info>\n"},
        {"no element", "<pkg-info>\n</pkg-info>\n", {}},
        {"one character", "<pkg-info><scripts> </scripts></pkg-info>", {}},
        {"self-closing", "<pkg-info><scripts/></pkg-info>", {}},
        {"a comment before the element",
         "<pkg-info>\n  <!-- <scripts>old</scripts> -->\n  <scripts>\n    <preinstall "
         "file=\"./preinstall\"/>\n  "
         "</scripts>\n</pkg-info>\n",
         "<pkg-info>\n  <!-- <scripts>old</scripts> -->\n  <scripts></scripts>\n</pkg-info>\n"},
        {"only in a comment", "<pkg-info><!-- <scripts>old</scripts> --></pkg-info>", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString info = root.writeFile("PackageInfo", c.text);
        // A file left by the case before would make the check for a missing .new file fail.
        QFile::remove(info + ".new");
        EXPECT_EQ(ZUNOFlatPkgArchive::modifyPackageInfo(info), !c.rewritten.isEmpty());
        EXPECT_EQ(QFileInfo::exists(info + ".new"), !c.rewritten.isEmpty());
        if (!c.rewritten.isEmpty()) {
            EXPECT_EQ(readAll(info + ".new"), c.rewritten);
        }
        // The rewritten text goes to the .new file, and the original must stay as it was in all
        // cases.
        EXPECT_EQ(readAll(info), c.text);
    }
    EXPECT_FALSE(ZUNOFlatPkgArchive::modifyPackageInfo(path("missing")));
}

TEST_F(FlatPkgArchiveTest, TheFactoryChoosesTheKindByWhatIsAtThePath)
{
    // A folder at the path means a bundle package and a regular file a flat one; both names end in
    // .pkg, so the extension cannot decide.
    root.makePath("Bundle.pkg/");
    root.writeFile("Flat.pkg", "xar!");
    const auto bundle = ZUNOBasePkgArchive::archiveForPkgFile(path("Bundle.pkg"));
    // The cast gives null for the wrong kind and for a null archive alike, so this line covers
    // both.
    EXPECT_TRUE(dynamic_cast<ZUNOPkgArchive *>(bundle.get()));
    const auto flat = ZUNOBasePkgArchive::archiveForPkgFile(path("Flat.pkg"));
    EXPECT_TRUE(dynamic_cast<ZUNOFlatPkgArchive *>(flat.get()));
    EXPECT_EQ(flat->archiveFile(), path("Flat.pkg"));
    // Nothing at the path gives a null pointer, which callers have to check before use.
    EXPECT_FALSE(ZUNOBasePkgArchive::archiveForPkgFile(path("Missing.pkg")));
}

TEST_F(FlatPkgArchiveTest, AFullBuildWritesTheDescriptionsOfEveryComponent)
{
    ZUNO_SKIP_UNLESS_ROOT(BuildsNeedRoot);
    ZUNOFlatPkgArchive pkg;
    setUpBuild(pkg, path("scripts"));
    // The two flights add a component each, so the package holds preflight.pkg, payload.pkg and
    // postflight.pkg.
    pkg.setPreflight("pre");
    pkg.setPostflight("post");
    ASSERT_TRUE(pkg.build()) << pkg.lastError().localizedDescription().toStdString();
    XarReader reader;
    ASSERT_TRUE(reader.open(path("out/Foo.pkg")));
    QHash<QString, QByteArray> texts;
    for (const XarEntry *entry : reader.allEntries()) {
        // The match is by name, so the PackageInfo of all three components is collected; the path
        // as key keeps them apart.
        if (entry->name == "Distribution" || entry->name == "PackageInfo")
            texts.insert(entry->path, reader.data(*entry));
    }
    // The texts are compared byte for byte, so indentation and line ends count, and the line break
    // right after the opening parenthesis in the two PackageInfo texts further down is part of
    // them. The flights surround the payload in the outline, are hidden from the user and ask for
    // root, while the payload's reference carries no auth attribute. The identifier and version
    // come from the fixture's property list.
    EXPECT_EQ(texts.value("Distribution"), R"(<?xml version="1.0" encoding="utf-8" standalone="no"?>
<installer-script minSpecVersion="1.000000" authoringTool="com.zunosoftware.Vesslo" authoringToolVersion="8.4" authoringToolBuild="1">
  <title>Foo</title>
  <options customize="never" allow-external-scripts="no"/>
  <domains enable_anywhere="true"/>
  <choices-outline>
    <line choice="preflight"/>
    <line choice="payload"/>
    <line choice="postflight"/>
  </choices-outline>
  <choice id="preflight" title="Foo Preflight" start_visible="false">
    <pkg-ref id="com.example.foo.preflight.pkg"/>
  </choice>
  <choice id="payload" title="Foo">
    <pkg-ref id="com.example.foo.payload.pkg"/>
  </choice>
  <choice id="postflight" title="Foo Postflight" start_visible="false">
    <pkg-ref id="com.example.foo.postflight.pkg"/>
  </choice>
  <pkg-ref id="com.example.foo.preflight.pkg" installKBytes="0" version="2.1" auth="Root">#preflight.pkg</pkg-ref>
  <pkg-ref id="com.example.foo.payload.pkg" installKBytes="0" version="2.1">#payload.pkg</pkg-ref>
  <pkg-ref id="com.example.foo.postflight.pkg" installKBytes="0" version="2.1" auth="Root">#postflight.pkg</pkg-ref>
</installer-script>
)");
    // numberOfFiles counts every item below the payload folder.
    EXPECT_EQ(texts.value("payload.pkg/PackageInfo"), R"(
<pkg-info format-version="2" identifier="com.example.foo" version="2.1" install-location="/" auth="none">
  <payload installKBytes="0" numberOfFiles="9"/>
  <scripts>
    <postinstall file="./postinstall"/>
  </scripts>
</pkg-info>
)");
    // A flight names its script as a pre-install script and carries nothing.
    EXPECT_EQ(texts.value("postflight.pkg/PackageInfo"), R"(
<pkg-info format-version="2" identifier="com.example.foo.postflight" version="1.0" install-location="/" auth="none">
  <payload installKBytes="0" numberOfFiles="0"/>
  <scripts>
    <preinstall file="./postflight"/>
  </scripts>
</pkg-info>
)");
    // The preflight description is checked for its presence alone; its counterpart for the
    // postflight is compared in full above.
    EXPECT_TRUE(texts.contains("preflight.pkg/PackageInfo"));
}

TEST_F(FlatPkgArchiveTest, AFailedFlightComponentLeavesTheMetadataStepSucceeding)
{
    ZUNO_SKIP_UNLESS_ROOT(BuildsNeedRoot);
    ZUNOFlatPkgArchive pkg;
    setUpBuild(pkg, path("scripts"));
    pkg.setPreflight("pre");
    // This has to come first, because it creates the temporary folder in which the blocking file
    // is placed.
    ASSERT_TRUE(pkg.buildFileStructure());
    // A file where the component's folder should go.
    QFile(pkg.buildTempDir() + "/preflight.pkg").open(QIODevice::WriteOnly);
    // The step returns true although one component failed, so the return value alone does not tell
    // that all descriptions were written. lastError keeps the failure.
    EXPECT_TRUE(pkg.buildPackageMetadata());
    EXPECT_FALSE(pkg.lastError().isNull());
    // The distribution and the payload's description are still written, so one failed flight does
    // not stop the rest of the step.
    EXPECT_TRUE(QFileInfo::exists(pkg.buildTempDir() + "/Distribution"));
    EXPECT_TRUE(QFileInfo::exists(pkg.payloadDir() + "/PackageInfo"));
    // The missing component comes to light here at the latest: the final archive is refused.
    EXPECT_FALSE(pkg.buildFinalize());
}
