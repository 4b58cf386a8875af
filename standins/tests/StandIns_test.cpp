// The stand-ins ditto, mkbom and xar, run as children through the tool map: silent with
// exit status 0 on success, "<tool>: <reason>" or their usage with status 1 on failure.

#include "packaging/format/BomReader.h"
#include "packaging/format/XarReader.h"
#include "packaging/format/tests/PackageFixtures.h"
#include "testing/TempRoot.h"

#include <QDir>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace zuno;
using namespace zuno::packaging;
using namespace zuno::packaging::testing;

namespace {

// The tests treat each tool as a black box: they build input under a temporary root, run the tool
// with runTool and judge the exit status, the output and the files left behind. The fixture builds
// its source tree again before each test, so a test may overwrite or damage its files without
// touching the next one. Output goes through two shared helpers, one for silent success and one
// for an exact failure message. Archives are checked by extracting them again, by reading them
// with BomReader or XarReader, or by changing one bit and expecting a refusal.
const QString kDitto = QStringLiteral("/usr/bin/ditto");
const QString kMkbom = QStringLiteral("/usr/bin/mkbom");
const QString kXar = QStringLiteral("/usr/bin/xar");

class StandInTest : public zuno::testing::TempRootTest {
protected:
    void SetUp() override
    {
        source = root.makePath(QStringLiteral("source"));
        makeFixtureTree(source);
    }

    QString path(const QString &relative) const { return root.makePath(relative); }

    QString source;
};

// Uses EXPECT, not ASSERT, so a failed run is reported and the test goes on to its later checks.
// The label says which case failed, since the reported line is in this helper and not in the
// calling loop.
void expectSilentSuccess(const ToolRun &run, const std::string &what)
{
    EXPECT_EQ(run.status, 0) << what << ": " << run.output.toStdString();
    EXPECT_EQ(run.output, QString()) << what;
}

// The message must be the whole output, so an extra line fails the check as much as a wrong reason
// does.
void expectFailure(const ToolRun &run, const QString &message, const std::string &what)
{
    EXPECT_EQ(run.status, 1) << what;
    EXPECT_EQ(run.output, message) << what;
}

} // namespace

TEST_F(StandInTest, DittoCreatesArchivesWithJoinedOrSeparateOptions)
{
    // Compression must follow from -z alone, in any spelling: 1f 8b opens a gzip stream, while
    // 070707 is the ASCII magic of an uncompressed cpio archive.
    const struct {
        QStringList options;
        QByteArray magic;
    } forms[] = {
        {{"-c", "-z"}, "\x1f\x8b"},
        {{"-cz"}, "\x1f\x8b"},
        {{"-zc"}, "\x1f\x8b"},
        {{"-c"}, "070707"},
    };
    int n = 0;
    for (const auto &form : forms) {
        // Each form writes its own file, archive0 to archive3, so no form can pass on what an
        // earlier one left behind.
        const QString archive = path(QStringLiteral("archive%1").arg(n++));
        const std::string what = form.options.join(' ').toStdString();
        expectSilentSuccess(runTool(kDitto, form.options + QStringList{source, archive}), what);
        EXPECT_TRUE(readFile(archive).startsWith(form.magic)) << what;
    }
}

TEST_F(StandInTest, DittoExtractsWhatItArchived)
{
    const QString archive = path(QStringLiteral("Archive.pax.gz"));
    expectSilentSuccess(runTool(kDitto, {"-cz", source, archive}), "create");
    // The last form leaves out -z although the archive is gzip-compressed: extraction must cope
    // with the compression without being told.
    const QStringList forms[] = {{"-x", "-z"}, {"-xz"}, {"-x"}};
    int n = 0;
    for (const QStringList &form : forms) {
        // Neither out0 nor out0/made exists yet, so ditto has to create the destination together
        // with its parent.
        const QString out = path(QStringLiteral("out%1/made").arg(n++));
        const std::string what = form.join(' ').toStdString();
        expectSilentSuccess(runTool(kDitto, form + QStringList{archive, out}), what);
        expectSameTree(source, out);
    }
}

TEST_F(StandInTest, DittoCopiesAFoldersContentsOrAFile)
{
    const QString copy = path(QStringLiteral("copy/made"));
    expectSilentSuccess(runTool(kDitto, {"-rsrcFork", source, copy}), "-rsrcFork folder");
    expectSameTree(source, copy);

    const QString plain = path(QStringLiteral("plain"));
    expectSilentSuccess(runTool(kDitto, {source, plain}), "plain folder");
    expectSameTree(source, plain);

    const QString file = source + QStringLiteral("/folder/inner text.txt");
    const QString into = path(QStringLiteral("into"));
    // The folder exists before the run, so the file must land inside it under its own name.
    // Further down the destination does not exist, and there its last part becomes the name of the
    // copy.
    QDir().mkpath(into);
    expectSilentSuccess(runTool(kDitto, {"-rsrcFork", file, into}), "file into a folder");
    EXPECT_EQ(readFile(into + QStringLiteral("/inner text.txt")), readFile(file));
    // Compared in whole seconds, so fractions of a second do not matter.
    EXPECT_EQ(QFileInfo(into + QStringLiteral("/inner text.txt")).lastModified().toSecsSinceEpoch(),
              kFixtureTime);

    const QString renamed = path(QStringLiteral("new/parent/renamed.txt"));
    expectSilentSuccess(runTool(kDitto, {file, renamed}), "file to a path");
    EXPECT_EQ(readFile(renamed), readFile(file));
    EXPECT_EQ(QFile::permissions(renamed), QFile::permissions(file));
}

TEST_F(StandInTest, DittoRefusesWhatItCannotDo)
{
    const QString archive = path(QStringLiteral("a.cpio"));
    // The reason depends on the mode: a missing source is "Not a directory" when archiving, which
    // needs a folder, but "No such file or directory" when copying, which also takes a single
    // file. A destination inside the source is refused in both modes, as the output would become
    // part of its own input.
    const struct {
        QStringList args;
        QString message;
    } cases[] = {
        {{"-k", source, archive}, "ditto: unsupported option -k"},
        {{"--keepParent", "-c", source, archive}, "ditto: unsupported option --keepParent"},
        {{"-V", source, archive}, "ditto: unsupported option -V"},
        {{"-cz", source + "/missing", archive}, "ditto: " + source + "/missing: Not a directory"},
        {{"-cz", source, source + "/folder/inside.cpio"},
         "ditto: " + source + "/folder/inside.cpio: Cannot write an archive inside the folder it archives"},
        {{source + "/missing", archive}, "ditto: " + source + "/missing: No such file or directory"},
        {{source, source + "/folder/copy"},
         "ditto: " + source + "/folder/copy: Cannot copy a folder into itself"},
    };
    for (const auto &c : cases)
        expectFailure(runTool(kDitto, c.args), c.message, c.args.join(' ').toStdString());
    // The refusal has to come before the output is opened, or an empty archive would stay behind
    // in the source folder.
    EXPECT_FALSE(QFileInfo::exists(source + QStringLiteral("/folder/inside.cpio")));

    const QString usage = "usage: ditto [-c [-z] | -x [-z] | -rsrcFork] <source> <destination>";
    // In order: no arguments, one operand, two modes at once, -z without a mode, and three
    // operands.
    const QStringList usages[] = {{},
                                  {"-c", source},
                                  {"-c", "-x", source, archive},
                                  {"-z", source, archive},
                                  {source, archive, archive}};
    for (const QStringList &args : usages)
        expectFailure(runTool(kDitto, args), usage, args.join(' ').toStdString());

    writeFile(archive, "not an archive at all");
    const ToolRun garbage = runTool(kDitto, {"-x", archive, path(QStringLiteral("out"))});
    EXPECT_EQ(garbage.status, 1);
    // Only the prefix is fixed here; the wording of the reason is left open.
    EXPECT_TRUE(garbage.output.startsWith(QStringLiteral("ditto: "))) << garbage.output.toStdString();
}

TEST_F(StandInTest, MkbomWritesABillOfMaterialsOrSaysWhyNot)
{
    const QString bom = path(QStringLiteral("Archive.bom"));
    expectSilentSuccess(runTool(kMkbom, {source, bom}), "mkbom");
    BomReader reader;
    ASSERT_TRUE(reader.open(bom));
    // Compares the number of entries, not their paths.
    EXPECT_EQ(reader.entries().size(), fixtureWalkOrder().size());

    const QString missing = path(QStringLiteral("missing"));
    expectFailure(runTool(kMkbom, {missing, bom}), "mkbom: " + missing + ": No such file or directory",
                  "missing");
    const QString usage = QStringLiteral("usage: mkbom <folder> <bom>");
    expectFailure(runTool(kMkbom, {source}), usage, "one operand");
    expectFailure(runTool(kMkbom, {"-s", source, bom}), usage, "option");
}

namespace {

// A product archive: a top-level "PackageInfo" look-alike that must not match, and a
// component whose "PackageInfo" must.
const QStringList kProduct = {
    "Distribution",    "Resources",           "payload.pkg",     "payload.pkg/PackageInfo",
    "payload.pkg/Bom", "payload.pkg/Payload", "OtherPackageInfo"};

} // namespace

TEST_F(StandInTest, XarListsAndExtractsMembersByTheirPathOrLastNames)
{
    const QString work = path(QStringLiteral("work"));
    for (const QString &item : kProduct) {
        // These two names stand for folders, the rest become files. The list names payload.pkg
        // before its members, so the folder exists by the time they are written.
        if (item == QLatin1String("Resources") || item == QLatin1String("payload.pkg"))
            QDir().mkpath(QDir(work).filePath(item));
        else
            writeFile(QDir(work).filePath(item), item.toUtf8() + " contents\n");
    }
    const QString pkg = path(QStringLiteral("product.pkg"));
    writeXar(pkg, work, kProduct);

    const ToolRun listing = runTool(kXar, {"-tf", pkg});
    EXPECT_EQ(listing.status, 0);
    // The listing must keep the archive's order. The split also rules out a line end after the
    // last name, which would add an empty item.
    EXPECT_EQ(listing.output.split(QLatin1Char('\n')), kProduct);

    const QString all = path(QStringLiteral("all"));
    QDir().mkpath(all);
    // The command line names no destination: the members land in the folder passed to runTool as
    // its last argument.
    expectSilentSuccess(runTool(kXar, {"-xf", pkg}, all), "-xf");
    EXPECT_EQ(itemsBelow(all), itemsBelow(work));
    EXPECT_EQ(readFile(all + QStringLiteral("/payload.pkg/Payload")),
              readFile(work + QStringLiteral("/payload.pkg/Payload")));

    const QString some = path(QStringLiteral("some"));
    QDir().mkpath(some);
    expectSilentSuccess(runTool(kXar, {"-xf", pkg, "PackageInfo"}, some), "-xf PackageInfo");
    // A bare last name selects the member inside payload.pkg, and its parent folder is made
    // although nobody asked for it. OtherPackageInfo ends in the same letters but stays out,
    // because whole path parts are compared.
    EXPECT_EQ(itemsBelow(some), (QStringList{"payload.pkg", "payload.pkg/PackageInfo"}));

    const QString two = path(QStringLiteral("two"));
    QDir().mkpath(two);
    expectSilentSuccess(runTool(kXar, {"-xf", pkg, "Distribution", "payload.pkg/Bom"}, two), "two members");
    EXPECT_EQ(itemsBelow(two), (QStringList{"Distribution", "payload.pkg", "payload.pkg/Bom"}));
}

TEST_F(StandInTest, XarChecksTheTocDigestBeforeItExtractsAnything)
{
    const QString work = path(QStringLiteral("work"));
    writeFile(work + QStringLiteral("/Distribution"), "text\n");
    const QString pkg = path(QStringLiteral("bad.pkg"));
    writeXar(pkg, work, {"Distribution"});
    QByteArray bytes = readFile(pkg);
    // A xar file starts with a 28-byte header whose big-endian 64-bit number at offset 8 is the
    // length of the compressed table of contents. The heap follows, with the table's digest at its
    // start: for a length of 400 the digest begins at byte 428.
    const qsizetype digest = 28 + qsizetype(qFromBigEndian<quint64>(bytes.constData() + 8));
    bytes[digest] = char(bytes[digest] ^ 1);
    writeFile(pkg, bytes);

    const QString out = path(QStringLiteral("out"));
    QDir().mkpath(out);
    expectFailure(runTool(kXar, {"-xf", pkg}, out), "xar: " + pkg + ": checksum mismatch", "-xf");
    EXPECT_EQ(itemsBelow(out), QStringList());
    // Listing extracts nothing, yet it must check the digest too.
    expectFailure(runTool(kXar, {"-tf", pkg}), "xar: " + pkg + ": checksum mismatch", "-tf");

    const QString usage = QStringLiteral("usage: xar -xf <archive> [member ...] | xar -tf <archive>");
    // The archive is still the damaged one, so "-tf" with a member gives the usage only if the
    // arguments are judged before the digest is.
    const QStringList usages[] = {{}, {"-xf"}, {"-cf", pkg}, {"-tf", pkg, "member"}};
    for (const QStringList &args : usages)
        expectFailure(runTool(kXar, args), usage, args.join(' ').toStdString());
}

// Archives that another writer made with bzip2 entries extract as the gzip ones do; a changed
// byte in an entry's bzip2 data fails the run before anything is written.
TEST_F(StandInTest, XarExtractsEntriesThatAnotherWriterCompressedWithBzip2)
{
    if (!QFileInfo::exists(QStringLiteral("/usr/bin/bsdtar")))
        GTEST_SKIP() << "bsdtar (libarchive-tools) is not installed";
    const QString pkg = path(QStringLiteral("bzip2.xar"));
    expectSilentSuccess(
        runTool(QStringLiteral("/usr/bin/bsdtar"),
                {"--format", "xar", "--options", "xar:compression=bzip2", "-cf", pkg, "-C", source, "."}),
        "bsdtar");
    // Stays -1 if f1 is not found or has no data; the ASSERT below then stops the test before the
    // value is used as an index.
    qint64 inF1 = -1;
    {
        XarReader reader;
        ASSERT_TRUE(reader.open(pkg));
        for (const XarEntry *entry : reader.allEntries()) {
            if (entry->path == QLatin1String("f1") && entry->data) {
                // Makes sure that the archive really holds bzip2 data, without which the rest
                // would prove nothing about it.
                EXPECT_EQ(entry->data->encoding, QStringLiteral("application/x-bzip2"));
                // Entry offsets count from the start of the heap. With the heap at 500, an offset
                // of 20 and a length of 60, this gives byte 550, the middle of the entry's data.
                inF1 = qint64(reader.heapOffset() + entry->data->offset + entry->data->length / 2);
            }
        }
    }
    ASSERT_GT(inF1, 0) << "f1 has data";

    const QString out = path(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(out));
    expectSilentSuccess(runTool(kXar, {"-xf", pkg}, out), "-xf");
    EXPECT_EQ(itemsBelow(out), itemsBelow(source));
    for (const QString file : {"f1", "folder/inner text.txt", "Über File"})
        EXPECT_EQ(readFile(out + "/" + file), readFile(source + "/" + file)) << file.toStdString();

    QByteArray damaged = readFile(pkg);
    // The table of contents and its digest stay intact, so the failure has to come from checking
    // the entry itself.
    damaged[inF1] = char(damaged[inF1] ^ 1);
    writeFile(pkg, damaged);
    const QString none = path(QStringLiteral("none"));
    ASSERT_TRUE(QDir().mkpath(none));
    const ToolRun run = runTool(kXar, {"-xf", pkg}, none);
    EXPECT_EQ(run.status, 1) << run.output.toStdString();
    EXPECT_TRUE(run.output.startsWith("xar: " + pkg + ": f1: ")) << run.output.toStdString();
    // The other entries are undamaged and still must not appear, so all data has to be checked
    // before the first item is written.
    EXPECT_EQ(itemsBelow(none), QStringList());
}
