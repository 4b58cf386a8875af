// The installer and pkgutil stand-ins, run as children: payloads of bundle and flat
// packages installed below a folder (and nothing else), and expanded packages flattened.

#include "packaging/ZUNOFlatPkgArchive.h"
#include "packaging/format/BomReader.h"
#include "packaging/format/CpioPayload.h"
#include "packaging/format/XarReader.h"
#include "packaging/format/tests/PackageFixtures.h"
#include "packaging/tests/PackagingTest.h"
#include "platform/PathMap.h"
#include "platform/PropertyList.h"
#include "testing/HostileXml.h"
#include "testing/Unprivileged.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtEndian>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <lzma.h>
#include <sys/stat.h>

using namespace zuno;
using namespace zuno::packaging;
using namespace zuno::packaging::tests;
namespace fixtures = zuno::packaging::testing;

namespace {

// Compresses in one call into a buffer sized beforehand. The 1024 spare bytes leave room for the
// xz headers and index when small data does not shrink; a buffer that is still too small gives an
// error code, which the check reports.
QByteArray xzOf(const QByteArray &data)
{
    QByteArray out(data.size() + 1024, '\0');
    // The encoder takes this as the offset to write at and moves it on, so it has to start at 0
    // and ends as the length of the stream.
    size_t used = 0;
    EXPECT_EQ(lzma_easy_buffer_encode(
                  6, LZMA_CHECK_CRC64, nullptr, reinterpret_cast<const uint8_t *>(data.constData()),
                  size_t(data.size()), reinterpret_cast<uint8_t *>(out.data()), &used, size_t(out.size())),
              LZMA_OK);
    return out.left(qsizetype(used));
}

// The parameter type sets the width: qToBigEndian() writes as many bytes as its argument has, so
// an int such as 1 << 24 must become a quint64 first. It then gives 00 00 00 00 01 00 00 00.
QByteArray bigEndian64(quint64 value)
{
    QByteArray word(8, '\0');
    qToBigEndian(value, word.data());
    return word;
}

// A pbzx stream of the chunks, each xz-compressed or stored.
QByteArray pbzxOf(const QList<QPair<QByteArray, bool>> &chunks)
{
    // The magic and one word take 12 bytes and each chunk begins with two more words, so the first
    // chunk's data starts at byte 28. The cases that damage a stream by position depend on this.
    QByteArray stream = "pbzx" + bigEndian64(1 << 24);
    for (const auto &[data, compressed] : chunks) {
        const QByteArray stored = compressed ? xzOf(data) : data;
        // The second word counts the bytes as stored, after any compression. The first stays at 1
        // << 24 however short the chunk is.
        stream += bigEndian64(1 << 24) + bigEndian64(quint64(stored.size())) + stored;
    }
    return stream;
}

// Both values go into the XML as they are, so they must hold no markup characters. The file count
// is fixed at 1 whatever the payload holds, and a preinstall script is named even where the
// package has none.
QByteArray packageInfo(const QString &identifier, const QString &location)
{
    return QStringLiteral("<pkg-info format-version=\"2\" identifier=\"%1\" version=\"1.0\" "
                          "install-location=\"%2\" auth=\"root\">\n  <payload numberOfFiles=\"1\" "
                          "installKBytes=\"1\"/>\n  <scripts>\n    <preinstall file=\"./preinstall\"/>\n  "
                          "</scripts>\n</pkg-info>\n")
        .arg(identifier, location)
        .toUtf8();
}

// The target and the folder outside it are siblings below the test's temporary root, so a payload
// that climbs out of the target lands where a test can see it.
class PackageToolStandInTest : public PackagingTest {
protected:
    // The tool is handed a folder that exists already; tests that empty the target between cases
    // have to make it again.
    PackageToolStandInTest() { QDir().mkpath(target()); }

    QString target() const { return root.path() + "/target"; }
    // Only a path: a test that needs the folder creates it.
    QString outside() const { return root.path() + "/outside"; }

    // A list given as extra takes the place of -verboseR and is not added to it, so {} runs the
    // tool with the package and target alone.
    fixtures::ToolRun install(const QString &package, const QStringList &extra = {"-verboseR"})
    {
        return fixtures::runTool("/usr/sbin/installer",
                                 QStringList{"-pkg", package, "-target", target()} + extra);
    }

    // A bundle package whose payload is the given archive bytes.
    QString bundleWith(const QByteArray &payload, const QVariantMap &info = {})
    {
        // The names are fixed, so one test can hold one such bundle at a time. Without info no
        // Info.plist is written, and the bundle then has no default location.
        root.writeFile("Tool.pkg/Contents/Archive.pax.gz", payload);
        if (!info.isEmpty()) {
            EXPECT_TRUE(platform::writePropertyList(path("Tool.pkg/Contents/Info.plist"), info));
        }
        return path("Tool.pkg");
    }

    // A single-component flat package with the given payload and location.
    QString flatWith(const QByteArray &payload, const QString &location = "/")
    {
        // Each call overwrites the same flat folder and One.pkg. A test with several payloads must
        // install or read one package before it asks for the next.
        root.writeFile("flat/PackageInfo", packageInfo("com.example.one", location));
        root.writeFile("flat/Payload", payload);
        fixtures::writeXar(path("One.pkg"), path("flat"), {"PackageInfo", "Payload"});
        return path("One.pkg");
    }
};

} // namespace

TEST_F(PackageToolStandInTest, ABundleInstallsItsArchiveBelowItsDefaultLocation)
{
    root.writeFile("payload/Foo.app/run", "run\n");
    ASSERT_TRUE(CpioPayload::write(path("payload"), path("payload.pax.gz")));
    const QString bundle =
        bundleWith(readAll(path("payload.pax.gz")), {{"IFPkgFlagDefaultLocation", "/Applications"}});
    // The script would leave its marker beside the target and not in it, so the marker shows
    // whether it ran wherever the payload went.
    root.writeFile("Tool.pkg/Contents/Resources/preinstall",
                   "#!/bin/sh\ntouch '" + path("marker").toUtf8() + "'\n");
    // The script gets its execute bit so that a missing marker cannot be explained by a script
    // that was unable to run.
    QFile(path("Tool.pkg/Contents/Resources/preinstall"))
        .setPermissions(QFileDevice::ExeOwner | QFileDevice::ReadOwner);

    const fixtures::ToolRun run = install(bundle);
    EXPECT_EQ(run.status, 0) << run.output.toStdString();
    // The output is compared as a whole, so the order of the lines and the absence of others are
    // part of what is tested.
    EXPECT_EQ(run.output,
              "installer: Package name is Tool.pkg\ninstaller: Installing at base path " + target() +
                  "\ninstaller:%0.000000\ninstaller:%100.000000\ninstaller: The install was successful.");
    EXPECT_EQ(readAll(target() + "/Applications/Foo.app/run"), "run\n");
    EXPECT_FALSE(QFileInfo::exists(path("marker"))) << "the installer ran package code";
}

TEST_F(PackageToolStandInTest, AProductArchiveInstallsItsComponentsInDistributionOrder)
{
    // The first reference to b has no "#b.pkg" text and names no package, so there are two
    // components to install and not three.
    root.writeFile("product/Distribution",
                   "<?xml version=\"1.0\"?>\n<installer-gui-script><title>Foo Suite</title>\n"
                   "<pkg-ref id=\"b\"/><pkg-ref id=\"b\">#b.pkg</pkg-ref><pkg-ref id=\"a\">#a.pkg</pkg-ref>\n"
                   "</installer-gui-script>\n");
    root.writeFile("product/a.pkg/PackageInfo", packageInfo("a", "/opt"));
    root.writeFile("product/a.pkg/Payload", fixtures::cpioWith({{"./order", AE_IFREG, "a"}}));
    // This location has no leading slash while a.pkg says "/opt"; both must end in the same folder
    // below the target.
    root.writeFile("product/b.pkg/PackageInfo", packageInfo("b", "opt"));
    root.writeFile("product/b.pkg/Payload",
                   fixtures::cpioWith({{"./order", AE_IFREG, "b"}, {"./b", AE_IFREG, "b"}}));
    // The archive lists a.pkg first, the reverse of the Distribution. Both carry ./order, and the
    // last one installed wins: following the archive's order would leave "b" in the file, the
    // Distribution's order leaves "a".
    fixtures::writeXar(path("Suite.pkg"), path("product"),
                       {"Distribution", "a.pkg", "a.pkg/PackageInfo", "a.pkg/Payload", "b.pkg",
                        "b.pkg/PackageInfo", "b.pkg/Payload"});

    const fixtures::ToolRun run = install(path("Suite.pkg"), {});
    EXPECT_EQ(run.status, 0) << run.output.toStdString();
    EXPECT_TRUE(run.output.startsWith("installer: Package name is Foo Suite\n")) << run.output.toStdString();
    // One of two components done is 50 percent; counting the reference without a package would
    // give thirds.
    EXPECT_TRUE(run.output.contains("installer:%50.000000\n")) << run.output.toStdString();
    EXPECT_EQ(readAll(target() + "/opt/order"), "a") << "a.pkg comes after b.pkg";
    EXPECT_EQ(readAll(target() + "/opt/b"), "b");
}

TEST_F(PackageToolStandInTest, PayloadFormsThatAreKnownInstallAndOthersFail)
{
    // The pbzx cases wrap these bytes. In the mixed one the first 700 go into an xz chunk and the
    // rest into a stored one, so the cpio comes back only if the reader joins both chunks in
    // order.
    const QByteArray plain =
        fixtures::cpioWith({{"./dir", AE_IFDIR, {}}, {"./dir/file", AE_IFREG, "data\n"}}, true);
    // The damage starts at byte 60, which is 32 bytes into the xz data that begins at 28, and puts
    // 8 bytes in place of 8, so the lengths still agree and only the decoder can notice. The
    // stream cut by 20 bytes keeps a length word that promises more than follows.
    const struct {
        const char *name;
        QByteArray payload;
        bool installs;
    } cases[] = {
        {"gzip cpio", fixtures::cpioWith({{"./dir", AE_IFDIR, {}}, {"./dir/file", AE_IFREG, "data\n"}}),
         true},
        {"pbzx, an xz chunk and a stored one", pbzxOf({{plain.left(700), true}, {plain.mid(700), false}}),
         true},
        {"pbzx with a damaged xz chunk", pbzxOf({{plain, true}}).replace(60, 8, "damaged!"), false},
        {"pbzx cut short", pbzxOf({{plain, true}}).chopped(20), false},
        {"zip", QByteArray("PK\x03\x04", 4) + QByteArray(200, 'z'), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A file left by a case that installs would hide whether a later one wrote anything, so
        // each case starts with an empty target.
        QDir(target()).removeRecursively();
        QDir().mkpath(target());
        const fixtures::ToolRun run = install(flatWith(c.payload));
        EXPECT_EQ(run.status, c.installs ? 0 : 1) << run.output.toStdString();
        // Compared with the negated flag so that both directions are checked: a failure has to
        // give its reason, and a success must not print one.
        EXPECT_EQ(run.output.contains("installer: The install failed ("), !c.installs)
            << run.output.toStdString();
        EXPECT_EQ(readAll(target() + "/dir/file"), c.installs ? "data\n" : "");
    }
}

// A package whose payload has no PackageInfo, or that holds no component at all, is never
// reported as installed.
TEST_F(PackageToolStandInTest, APackageWithoutItsPackageInfoIsNotReportedAsInstalled)
{
    const QByteArray payload = fixtures::cpioWith({{"./file", AE_IFREG, "data\n"}});
    root.writeFile("bare/Bom", "bom");
    root.writeFile("bare/Payload", payload);
    fixtures::writeXar(path("Bare.pkg"), path("bare"), {"Bom", "Payload"});
    root.writeFile("product/Distribution",
                   "<installer-gui-script><pkg-ref id=\"c\">#c.pkg</pkg-ref></installer-gui-script>");
    root.writeFile("product/c.pkg/Bom", "bom");
    root.writeFile("product/c.pkg/Payload", payload);
    fixtures::writeXar(path("Product.pkg"), path("product"),
                       {"Distribution", "c.pkg", "c.pkg/Bom", "c.pkg/Payload"});
    root.writeFile("empty/Resources/readme", "nothing to install");
    fixtures::writeXar(path("Empty.pkg"), path("empty"), {"Resources", "Resources/readme"});
    // One case names "/" itself as the target, so its package has to be refused before anything is
    // unpacked. The check for leftovers looks at the test's own target in each case.
    const struct {
        const char *package;
        QStringList target; // empty: the test's target folder
        QString reason;
    } cases[] = {
        {"Bare.pkg", {}, "the package has a Payload but no PackageInfo"},
        {"Bare.pkg", {"-target", "/"}, "the package has a Payload but no PackageInfo"},
        {"Product.pkg", {}, "c.pkg has a Payload but no PackageInfo"},
        {"Empty.pkg", {}, "Empty.pkg holds no component package"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.package);
        // An empty list goes through install(), which adds the test's target and -verboseR; a list
        // with its own target is passed without them.
        const fixtures::ToolRun run =
            c.target.isEmpty()
                ? install(path(c.package))
                : fixtures::runTool("/usr/sbin/installer", QStringList{"-pkg", path(c.package)} + c.target);
        EXPECT_EQ(run.status, 1) << run.output.toStdString();
        EXPECT_TRUE(run.output.contains("installer: The install failed (" + c.reason + ")"))
            << run.output.toStdString();
        EXPECT_FALSE(run.output.contains("successful")) << run.output.toStdString();
        EXPECT_EQ(QDir(target()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }
}

TEST_F(PackageToolStandInTest, NothingLandsOutsideTheTarget)
{
    // The folder has to exist, or an escaping write could fail just because its parent is missing
    // and the test would pass for the wrong reason.
    QDir().mkpath(outside());
    const QByteArray escape = (outside() + "/escape").toUtf8();
    // The four cases aim at the same file, so one check covers them: "../outside/escape" from the
    // target, the absolute name, "l/escape" through the link, and "./escape" under the location
    // "/../outside" all come to outside()/escape. The link must come before the file that passes
    // through it.
    const struct {
        const char *name;
        QByteArray payload;
        QString location;
    } cases[] = {
        {"a .. entry", fixtures::cpioWith({{"../outside/escape", AE_IFREG, "x"}}), "/"},
        {"an absolute name", fixtures::cpioWith({{escape, AE_IFREG, "x"}}), "/"},
        {"a file through a link",
         fixtures::cpioWith({{"./l", AE_IFLNK, outside().toUtf8()}, {"./l/escape", AE_IFREG, "x"}}), "/"},
        {"a location above the target", fixtures::cpioWith({{"./escape", AE_IFREG, "x"}}), "/../outside"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const fixtures::ToolRun run = install(flatWith(c.payload, c.location));
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(run.output.contains("installer: The install failed (")) << run.output.toStdString();
        EXPECT_FALSE(QFileInfo::exists(outside() + "/escape"));
    }
}

TEST_F(PackageToolStandInTest, BadInvocationsFail)
{
    // The package itself is good, so each failure below comes from the arguments and not from its
    // content.
    const QString package = flatWith(fixtures::cpioWith({{"./f", AE_IFREG, "f"}}));
    root.writeFile("plain-file", "");
    const struct {
        const char *name;
        QStringList args;
        QString reason;
    } cases[] = {
        {"no target", {"-pkg", package}, "usage"},
        {"unknown option", {"-pkg", package, "-target", target(), "-applyChoiceChangesXML", "x"}, "usage"},
        {"target not a folder", {"-pkg", package, "-target", path("plain-file")}, path("plain-file")},
        {"missing package", {"-pkg", path("missing.pkg"), "-target", target()}, "missing.pkg"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const fixtures::ToolRun run = fixtures::runTool("/usr/sbin/installer", c.args);
        EXPECT_EQ(run.status, 1);
        // The failure has to be the first thing printed, before a package name or any progress.
        EXPECT_TRUE(run.output.startsWith("installer: The install failed (")) << run.output.toStdString();
        EXPECT_TRUE(run.output.contains(c.reason)) << run.output.toStdString();
    }
}

TEST_F(PackageToolStandInTest, AsRootItInstallsAsTheOwnerOfTheTarget)
{
    ZUNO_SKIP_UNLESS_ROOT("the installer drops to the target's owner only as root");
    // The owner must reach the target; the package stays readable by root alone.
    ASSERT_EQ(::chmod(QFile::encodeName(root.path()).constData(), 0711), 0);
    ASSERT_EQ(::chown(QFile::encodeName(target()).constData(), zuno::testing::UnprivilegedId,
                      zuno::testing::UnprivilegedId),
              0);
    // The archive says nothing of the unprivileged owner; the ids checked below must come from the
    // target folder.
    const QString package =
        flatWith(fixtures::cpioWith({{"./dir", AE_IFDIR, {}}, {"./dir/file", AE_IFREG, "f"}}));
    // The target's owner cannot open this file, so the install works only if the installer opens
    // the package while it is still root.
    ASSERT_EQ(::chmod(QFile::encodeName(package).constData(), 0600), 0);

    const fixtures::ToolRun run = install(package);
    EXPECT_EQ(run.status, 0) << run.output.toStdString();
    for (const QString &item : {QString("/dir"), QString("/dir/file")}) {
        // lstat() looks at the item itself, so a link in its place would not be judged by what it
        // points to.
        struct stat status {};
        ASSERT_EQ(::lstat(QFile::encodeName(target() + item).constData(), &status), 0);
        EXPECT_EQ(status.st_uid, unsigned(zuno::testing::UnprivilegedId)) << item.toStdString();
    }
}

TEST_F(PackageToolStandInTest, FlatteningPacksAComponentsFoldersAndMakesItsBom)
{
    // The expanded folder holds no Bom, and its Payload and Scripts are plain folders; the Bom and
    // the two archives expected below have to be made by the flattening.
    root.writeFile("expanded/Distribution", "<installer-gui-script/>\n");
    root.writeFile("expanded/Resources/en.lproj/Welcome.txt", "hi\n");
    root.writeFile("expanded/payload.pkg/PackageInfo", packageInfo("com.example.foo", "/"));
    root.writeFile("expanded/payload.pkg/Payload/usr/bin/foo", "foo\n");
    root.writeFile("expanded/payload.pkg/Scripts/preinstall", "#!/bin/sh\n");
    const QString package = path("out/Foo.pkg");

    ASSERT_TRUE(ZUNOFlatPkgArchive::createFlatPackage(package, path("expanded")));
    XarReader reader;
    ASSERT_TRUE(reader.open(package));
    QStringList paths;
    for (const XarEntry *entry : reader.allEntries()) {
        paths << entry->path;
        // Folders have no data, so only files are asked for their encoding: Payload and Scripts
        // are stored as they are, everything else is gzip-compressed.
        if (entry->data) {
            EXPECT_EQ(entry->data->encoding,
                      entry->name.endsWith("Payload") || entry->name.endsWith("Scripts") ? XarEncodingNone
                                                                                         : XarEncodingGzip)
                << entry->path.toStdString();
        }
    }
    // The exact order matters beyond this check, as the entries are picked by index below:
    // counting from 0, the Bom is 6, the Payload 7 and the Scripts 8.
    EXPECT_EQ(paths, (QStringList{"Distribution", "Resources", "Resources/en.lproj",
                                  "Resources/en.lproj/Welcome.txt", "payload.pkg", "payload.pkg/PackageInfo",
                                  "payload.pkg/Bom", "payload.pkg/Payload", "payload.pkg/Scripts"}));
    // The folders became a payload and a bill of materials of the same tree, the Bom made
    // just before the payload it describes.
    const QList<const XarEntry *> all = reader.allEntries();
    fixtures::writeFile(path("read/Bom"), reader.data(*all[6]));
    fixtures::writeFile(path("read/Payload"), reader.data(*all[7]));
    fixtures::writeFile(path("read/Scripts"), reader.data(*all[8]));
    // The payload and the Bom are both compared with this one list, so they must agree on the root
    // entry ".", on the folders and on the order.
    const QStringList tree{".", "./usr", "./usr/bin", "./usr/bin/foo"};
    EXPECT_EQ(CpioPayload::list(path("read/Payload")), tree);
    EXPECT_EQ(CpioPayload::list(path("read/Scripts")), (QStringList{".", "./preinstall"}));
    BomReader bom;
    ASSERT_TRUE(bom.open(path("read/Bom")));
    QStringList bomPaths;
    for (const BomEntry &entry : bom.entries())
        bomPaths << entry.path;
    EXPECT_EQ(bomPaths, tree);

    // What was flattened installs.
    const fixtures::ToolRun run = install(package);
    EXPECT_EQ(run.status, 0) << run.output.toStdString();
    EXPECT_EQ(readAll(target() + "/usr/bin/foo"), "foo\n");

    // The package may not be written into the folder it is made from.
    EXPECT_FALSE(ZUNOFlatPkgArchive::createFlatPackage(path("expanded/Inside.pkg"), path("expanded")));
    // The refusal must also leave no partly written package behind in the source folder.
    EXPECT_FALSE(QFileInfo::exists(path("expanded/Inside.pkg")));
}

// A document type declaration in a package's descriptions or its table of contents ends the
// install before any entity is expanded (each of these grows to 12 million characters).
TEST_F(PackageToolStandInTest, PackageDescriptionsWithEntitiesAreRefused)
{
    using zuno::testing::entityReferences;
    using zuno::testing::withExpandingEntity;
    const QByteArray payload = fixtures::cpioWith({{"./file", AE_IFREG, "data\n"}});
    // Apart from the entity in its title this product is well formed, and its component is an
    // ordinary one, so the declaration is the only thing to refuse.
    root.writeFile("product/Distribution",
                   withExpandingEntity("<?xml version=\"1.0\"?>\n<installer-gui-script><title>" +
                                       entityReferences() +
                                       "</title><pkg-ref id=\"a\">#a.pkg</pkg-ref></installer-gui-script>"));
    root.writeFile("product/a.pkg/PackageInfo", packageInfo("a", "/"));
    root.writeFile("product/a.pkg/Payload", payload);
    fixtures::writeXar(path("Product.pkg"), path("product"),
                       {"Distribution", "a.pkg", "a.pkg/PackageInfo", "a.pkg/Payload"});
    // Here the references stand in an attribute, which a parser expands just as it does element
    // text.
    root.writeFile("component/PackageInfo",
                   withExpandingEntity("<pkg-info install-location=\"/" + entityReferences() + "\"/>"));
    root.writeFile("component/Payload", payload);
    fixtures::writeXar(path("Component.pkg"), path("component"), {"PackageInfo", "Payload"});
    // The third form leaves PackageInfo alone and puts the references into an entry name of the
    // table of contents, which has to be read before any file in the archive can be found.
    root.writeFile("Toc.pkg", fixtures::rewriteToc(readAll(flatWith(payload)), [](const QByteArray &xml) {
                       // replace() changes the array it is called on, so it works on a copy of the
                       // constant argument.
                       return withExpandingEntity(QByteArray(xml).replace(
                           "<name>PackageInfo</name>", "<name>" + entityReferences() + "</name>"));
                   }));
    // Each reason is the name of the document refused and is joined to the common message below,
    // so the test also shows which of the three parsers stopped.
    const struct {
        const char *package;
        QString reason;
    } cases[] = {
        {"Product.pkg", "Distribution: "},
        {"Component.pkg", "PackageInfo: "},
        {"Toc.pkg", "Toc.pkg: "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.package);
        // With the cap, a parser that expanded the entities first would run out of memory and
        // could not give the expected reason.
        const fixtures::ToolRun run = fixtures::runToolWithMemoryCap(
            "/usr/sbin/installer", {"-pkg", path(c.package), "-target", target()});
        EXPECT_EQ(run.status, 1) << run.output.toStdString();
        EXPECT_TRUE(run.output.contains("installer: The install failed (")) << run.output.toStdString();
        EXPECT_TRUE(run.output.contains(c.reason +
                                        "The document is not valid: document type declarations are not "
                                        "accepted)"))
            << run.output.toStdString();
        EXPECT_FALSE(QFileInfo::exists(target() + "/file"));
    }
}

// An archive's own "." entry stands for the folder it is extracted into: as anything but a
// folder it would replace that folder (a link out of the target, a file, a device).
TEST_F(PackageToolStandInTest, ADotEntryIsAcceptedOnlyAsAFolder)
{
    QDir().mkpath(outside());
    // For a link the content is the path it points to, here the folder outside the target; the
    // fifo and the device have none.
    const struct {
        const char *type;
        unsigned fileType;
        QByteArray content;
    } dots[] = {
        {"link", AE_IFLNK, outside().toUtf8()},
        {"file", AE_IFREG, "x"},
        {"fifo", AE_IFIFO, {}},
        {"device", AE_IFCHR, {}},
    };
    const QString volumes = platform::mapPath("~/Library/Caches/hdiutil") + "/Volumes";
    for (const auto &dot : dots) {
        // The second entry shows what the first one did: if "." had become the link, "./inside"
        // would be written into the folder outside.
        const QList<fixtures::CpioItem> items = {{".", dot.fileType, dot.content},
                                                 {"./inside", AE_IFREG, "x"}};
        const QString ditto = target() + "/ditto";
        QDir().mkpath(ditto);
        // The description goes in front of the items as the image's first entry, so that hdiutil
        // gets as far as the "." entry behind it.
        const QByteArray imageInfo =
            platform::propertyListToXml(QVariantMap{{"volume-name", "Dot"}, {"format", "UDRO"}});
        root.writeFile("dot.cpio.gz", fixtures::cpioWith(items));
        root.writeFile(
            "dot.dmg",
            fixtures::paxWith(QList<fixtures::CpioItem>{{".zuno-image.plist", AE_IFREG, imageInfo}} + items));
        // The three tools run while this table is being filled, before any result is checked. Each
        // has a destination of its own, so what one leaves cannot be mistaken for the work of
        // another.
        const struct {
            const char *tool;
            fixtures::ToolRun run;
            QString destination;
        } runs[] = {
            {"ditto", fixtures::runTool("/usr/bin/ditto", {"-x", path("dot.cpio.gz"), ditto}), ditto},
            {"installer", install(flatWith(fixtures::cpioWith(items), "/Library/Dot")),
             target() + "/Library/Dot"},
            {"hdiutil", fixtures::runTool("/usr/bin/hdiutil", {"attach", path("dot.dmg")}), volumes},
        };
        for (const auto &r : runs) {
            SCOPED_TRACE(std::string(r.tool) + ", \".\" a " + dot.type);
            EXPECT_EQ(r.run.status, 1) << r.run.output.toStdString();
            EXPECT_TRUE(r.run.output.contains(".: not a folder")) << r.run.output.toStdString();
            const QFileInfo destination(r.destination);
            // isDir() follows links, so a link to a folder would pass it; the second test is what
            // rules that out.
            EXPECT_TRUE(destination.isDir() && !destination.isSymLink());
            EXPECT_FALSE(QFileInfo::exists(r.destination + "/inside"));
        }
        // The refused image must not stay on record as attached, nor leave an empty folder among
        // the volumes.
        EXPECT_EQ(attachedImages(), QStringList());
        EXPECT_EQ(itemsBelow(volumes), QStringList()) << "no volume folder is left";
        EXPECT_EQ(itemsBelow(outside()), QStringList());
    }
}

namespace {

// 600 MiB of one letter, as a zlib stream (about 600 KB) or an xz stream (about 90 KB).
constexpr qint64 kBombSize = 600ll << 20;

// Feeds one 1 MiB block 600 times and collects only the compressed output, so the full size is
// never held in memory.
QByteArray zlibBomb()
{
    QByteArray out;
    ZlibDeflater deflater;
    const QByteArray block(1 << 20, 'x');
    // The last argument before the sink marks the final block. It is true once, at 599 MiB done,
    // because the size is a whole number of blocks; with another block size the stream might never
    // be finished.
    for (qint64 done = 0; done < kBombSize; done += block.size())
        deflater.feed(block.constData(), block.size(), done + block.size() == kBombSize,
                      [&out](const char *bytes, qsizetype size) {
                          out.append(bytes, size);
                          return true;
                      });
    return out;
}

// The same after an odc cpio header of a file "./big" of that size, so that the payload is
// an archive until its chunk decodes to too much.
QByteArray xzBomb()
{
    lzma_stream stream = LZMA_STREAM_INIT;
    // Preset 0 is the fastest one, and a single repeated letter shrinks well even so.
    EXPECT_EQ(lzma_easy_encoder(&stream, 0, LZMA_CHECK_CRC64), LZMA_OK);
    // The fields are octal text of fixed width. The name size 000006 counts the five characters of
    // "./big" and the closing zero byte, and the file size of 629145600 becomes 04540000000,
    // filled up to 11 digits.
    const QByteArray header = "070707"
                              "000000"
                              "000000"
                              "100644"
                              "000000"
                              "000000"
                              "000001"
                              "000000"
                              "00000000000"
                              "000006" +
                              QByteArray::number(kBombSize, 8).rightJustified(11, '0') + "./big" + '\0';
    const QByteArray block(1 << 20, 'x');
    QByteArray out;
    char buffer[1 << 16];
    // done also says what to send: at -1 the header, from 0 on a block of letters, and at
    // kBombSize no input but the order to finish. That makes 602 passes: one header, 600 blocks
    // and one end.
    for (qint64 done = -1; done <= kBombSize; done += done < 0 ? 1 : block.size()) {
        const bool last = done == kBombSize;
        const QByteArray &input = done < 0 ? header : block;
        stream.next_in = reinterpret_cast<const uint8_t *>(input.constData());
        stream.avail_in = last ? 0 : size_t(input.size());
        lzma_ret result = LZMA_OK;
        // One call may neither take all the input nor empty the encoder, so it is repeated with a
        // fresh 64 KiB buffer until the input is used up. On the last pass it goes on until the
        // result is no longer LZMA_OK, which is the end of the stream or an error.
        do {
            stream.next_out = reinterpret_cast<uint8_t *>(buffer);
            stream.avail_out = sizeof buffer;
            result = lzma_code(&stream, last ? LZMA_FINISH : LZMA_RUN);
            out.append(buffer, qsizetype(sizeof buffer - stream.avail_out));
        } while (stream.avail_in > 0 || (last && result == LZMA_OK));
    }
    // Frees the encoder's own memory; the collected output does not depend on it.
    lzma_end(&stream);
    return out;
}

} // namespace

// Payloads that decode to far more than they are: each is decoded as it is read, so the
// installer fails with its reason long before its memory cap (an installer that decodes a
// payload whole is ended by the cap).
TEST_F(PackageToolStandInTest, DecompressionBombsFailWithinASmallMemoryBound)
{
    const QByteArray zlib = zlibBomb();
    // The checksum of the inflated data is built up block by block, so the test does not need 600
    // MiB for it.
    QCryptographicHash inflated(QCryptographicHash::Sha1);
    const QByteArray block(1 << 20, 'x');
    for (qint64 done = 0; done < kBombSize; done += block.size())
        inflated.addData(block);
    // The checksum of the compressed bytes is the text to look for in the table of contents, where
    // it stands as the extracted checksum until it is replaced.
    const QByteArray stored = QCryptographicHash::hash(zlib, QCryptographicHash::Sha1).toHex();
    root.writeFile("flat/PackageInfo", packageInfo("com.example.one", "/"));
    root.writeFile("flat/Payload", zlib);
    fixtures::writeXar(path("Gzip.pkg"), path("flat"), {"PackageInfo", "Payload"});
    // The encoding, the size and the extracted checksum are changed together to fit the inflated
    // data, while the archived checksum still fits the stored bytes. The table is therefore true,
    // and no mismatch can end the install before the data is read.
    root.writeFile("Gzip.pkg", fixtures::rewriteToc(readAll(path("Gzip.pkg")), [&](const QByteArray &xml) {
                       // The stored Payload becomes one that the archive itself inflates.
                       return QByteArray(xml)
                           .replace("application/octet-stream", "application/x-gzip")
                           .replace("<size>" + QByteArray::number(zlib.size()) + "</size>",
                                    "<size>" + QByteArray::number(kBombSize) + "</size>")
                           .replace("<extracted-checksum style=\"sha1\">" + stored,
                                    "<extracted-checksum style=\"sha1\">" + inflated.result().toHex());
                   }));
    // flatWith() writes over flat/Payload, which is harmless only because Gzip.pkg has been packed
    // by now.
    const QByteArray xz = xzBomb();
    const QString pbzx =
        flatWith("pbzx" + bigEndian64(1 << 24) + bigEndian64(1 << 24) + bigEndian64(quint64(xz.size())) + xz);
    // The two end differently. The first inflates to nothing but letters, which is no archive from
    // its first bytes on; the second starts with a valid cpio header and is read until the chunk
    // passes 67108864 bytes, which is 64 MiB of its 600.
    const struct {
        const char *name;
        QString package;
        QString reason;
    } cases[] = {
        {"a xar entry inflated by the archive", path("Gzip.pkg"), "Unrecognized archive format"},
        {"a pbzx chunk", pbzx, "pbzx chunk decodes to more than 67108864 bytes"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const fixtures::ToolRun run =
            fixtures::runToolWithMemoryCap("/usr/sbin/installer", {"-pkg", c.package, "-target", target()});
        EXPECT_EQ(run.status, 1) << run.output.toStdString();
        EXPECT_TRUE(run.output.contains("installer: The install failed (")) << run.output.toStdString();
        EXPECT_TRUE(run.output.contains(c.reason)) << run.output.toStdString();
    }
}

// Every checksum of the table of contents is checked before anything is written; a payload
// without its checksums is refused as well.
TEST_F(PackageToolStandInTest, PayloadsWithWrongOrMissingChecksumsAreRefused)
{
    const QByteArray payload = fixtures::cpioWith({{"./file", AE_IFREG, "data\n"}});
    // The bytes are kept in memory, and each case below writes its own variant of them to another
    // file.
    const QByteArray good = readAll(flatWith(payload));
    QByteArray tampered = good;
    // The payload is stored unencoded, so it can be found in the package byte for byte. Flipping
    // one bit in its middle changes the content but no length or position.
    tampered[good.indexOf(payload) + payload.size() / 2] ^= 0x20;
    // As the payload is stored unencoded, its archived and extracted checksums are the same, and
    // one value finds both.
    const QString sum = QCryptographicHash::hash(payload, QCryptographicHash::Sha1).toHex();
    const QByteArray unchecked = fixtures::rewriteToc(good, [&](const QByteArray &xml) {
        // The sum limits the removal to the payload, so PackageInfo keeps its checksums; the back
        // reference makes each closing tag match its opening one.
        return QString::fromUtf8(xml)
            .remove(QRegularExpression("<(archived|extracted)-checksum style=\"sha1\">" + sum +
                                       "</\\1-checksum>"))
            .toUtf8();
    });
    const struct {
        const char *name;
        QByteArray package;
        QString reason;
    } cases[] = {
        {"a changed payload byte", tampered, "Payload: archived checksum mismatch"},
        {"no checksums", unchecked, "Payload has no checksum"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        root.writeFile("Checked.pkg", c.package);
        const fixtures::ToolRun run = install(path("Checked.pkg"));
        EXPECT_EQ(run.status, 1) << run.output.toStdString();
        EXPECT_TRUE(run.output.contains("installer: The install failed (")) << run.output.toStdString();
        EXPECT_TRUE(run.output.contains(c.reason)) << run.output.toStdString();
        // Not even a folder may be left, which shows that the checksums are looked at before the
        // first write.
        EXPECT_EQ(itemsBelow(target()), QStringList());
    }
}

// Run as root, ditto and the installer make no device node or FIFO from a payload, and no
// file of it keeps a set-user-id or set-group-id bit.
TEST_F(PackageToolStandInTest, AsRootPayloadsMakeNoDevicesAndNoSetIdPrograms)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root makes devices and set-id files of another owner";
    // The fourth value of an item is its mode. The set-id case has both a file and a folder,
    // because the bit is treated differently on each.
    const struct {
        const char *name;
        QList<fixtures::CpioItem> items;
        QString refused; // empty: the payload installs
    } cases[] = {
        {"a device", {{"./disk", AE_IFBLK, {}}}, "./disk: device nodes and FIFOs are refused"},
        {"a FIFO", {{"./pipe", AE_IFIFO, {}}}, "./pipe: device nodes and FIFOs are refused"},
        {"set-id files", {{"./suid", AE_IFREG, "#!/bin/sh\n", 06755}, {"./dir", AE_IFDIR, {}, 02775}}, {}},
    };
    for (const auto &c : cases) {
        // The cases share one target, so what an earlier one made is cleared away first; ditto's
        // folder is made anew with it.
        QDir(target()).removeRecursively();
        QDir().mkpath(target() + "/ditto");
        root.writeFile("payload.cpio.gz", fixtures::cpioWith(c.items));
        const struct {
            const char *tool;
            fixtures::ToolRun run;
            QString folder;
        } runs[] = {
            {"ditto",
             fixtures::runTool("/usr/bin/ditto", {"-x", path("payload.cpio.gz"), target() + "/ditto"}),
             target() + "/ditto"},
            {"installer", install(flatWith(fixtures::cpioWith(c.items), "/opt")), target() + "/opt"},
        };
        for (const auto &r : runs) {
            SCOPED_TRACE(std::string(r.tool) + ", " + c.name);
            EXPECT_EQ(r.run.status, c.refused.isEmpty() ? 0 : 1) << r.run.output.toStdString();
            // An empty reason is contained in any output, so for the payload that installs this
            // line checks nothing and the status above decides.
            EXPECT_EQ(r.run.output.contains(c.refused), true) << r.run.output.toStdString();
            for (const auto &item : c.items) {
                struct stat status {};
                // Dropping the leading dot turns "./disk" into "/disk", which is appended to the
                // tool's folder.
                const QByteArray made = QFile::encodeName(r.folder) + item.name.mid(1);
                if (!c.refused.isEmpty()) {
                    // lstat() must fail here: it would also find a device, a FIFO or a dangling
                    // link, so nothing at all may stand under that name.
                    EXPECT_NE(::lstat(made.constData(), &status), 0) << made.constData();
                    continue;
                }
                ASSERT_EQ(::lstat(made.constData(), &status), 0) << made.constData();
                // The mask keeps the set-id and sticky bits in the comparison. The file goes from
                // 06755 to 0755, while the folder keeps 02775, where the bit only hands its group
                // on to new items.
                EXPECT_EQ(status.st_mode & 07777, item.type == AE_IFDIR ? 02775u : 0755u) << made.constData();
            }
        }
    }
}
