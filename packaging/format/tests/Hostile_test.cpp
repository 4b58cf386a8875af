// Damaged and malicious archives: each row is a small file made by changing a good one.
// Every row must end in a clear error, with nothing written outside the destination.

#include "packaging/format/BomReader.h"
#include "packaging/format/BomWriter.h"
#include "packaging/format/tests/PackageFixtures.h"
#include "testing/HostileXml.h"
#include "testing/TempRoot.h"

#include <QCryptographicHash>
#include <QDir>
#include <QRegularExpression>
#include <QtEndian>
#include <archive_entry.h>
#include <gtest/gtest.h>

using namespace zuno;
using namespace zuno::packaging;
using namespace zuno::packaging::testing;

namespace {

// The folders of one case: the destination, a folder that escapes would reach, and the
// place where the damaged file is made.
struct Scene {
    QString root;
    // Two levels below the root ("dest/in"), so that a step upwards lands in "dest", where the
    // test looks for it.
    QString destination;
    // Stays empty in a good run. Links and absolute names in the archives point here, so an escape
    // leaves something that can be counted.
    QString outside;
    QString work;
};

// Xar and Ditto run the command-line tools on the file; Bom opens it with BomReader inside the
// test process.
enum class Reader { Xar, Ditto, Bom };

struct HostileCase {
    const char *name;
    Reader reader;
    // Called inside the test, because the archives contain paths of the temporary root, which are
    // not known when the table is made.
    std::function<QByteArray(const Scene &)> build;
    const char *reason; // part of the error message
};

// The case's name, for test names and failure messages.
void PrintTo(const HostileCase &c, std::ostream *out)
{
    *out << c.name;
}

// A good archive: a link "a" to the outside folder, and the files "b" and "c".
QByteArray goodXar(const Scene &scene)
{
    const QString work = scene.work + QStringLiteral("/xar");
    writeFile(work + QStringLiteral("/b"), "evil\n");
    writeFile(work + QStringLiteral("/c"), QByteArray(4000, 'c'));
    // The link is added before the files, so it is already in place when a later member is named
    // as if it lay below it.
    QFile::link(scene.outside, work + QStringLiteral("/a"));
    const QString archive = scene.work + QStringLiteral("/good.xar");
    writeXar(archive, work, {"a", "b", "c"});
    return readFile(archive);
}

QByteArray renamedMember(const Scene &scene, const QString &newName)
{
    // Just the name in the table of contents changes; the data of "b" stays. The new name goes
    // into the XML as it is, so it must hold no character that XML would need escaped.
    return rewriteToc(goodXar(scene), [&](const QByteArray &xml) {
        return QByteArray(xml).replace("<name>b</name>", "<name>" + newName.toUtf8() + "</name>");
    });
}

QByteArray withHeaderField(QByteArray file, qsizetype offset, quint64 value)
{
    // Overwrites 8 bytes, the width of the two length fields of a xar header: the compressed
    // length of the table of contents at 8, the uncompressed one at 16. The file is passed by
    // value, so the caller's bytes are not changed.
    qToBigEndian(value, file.data() + offset);
    return file;
}

QByteArray goodBom(const Scene &scene)
{
    const QString folder = scene.work + QStringLiteral("/tree");
    makeFixtureTree(folder);
    const QString bom = scene.work + QStringLiteral("/Bom");
    EXPECT_TRUE(BomWriter::write(folder, bom));
    return readFile(bom);
}

// The good BOM with the block index of its "Paths" variable changed.
QByteArray bomWithPathsBlock(const Scene &scene, quint32 index)
{
    QByteArray bom = goodBom(scene);
    // The search starts at the variables, so that the same letters earlier in the file are not
    // taken for the name.
    const qsizetype vars = qFromBigEndian<quint32>(bom.constData() + 24);
    const qsizetype paths = bom.indexOf("Paths", vars);
    // A variable is a 4-byte block index, a length byte and the name. With the name at 100, the
    // index is at 95 to 98 and the length at 99.
    qToBigEndian(index, bom.data() + paths - 5);
    return bom;
}

// The (value block, key block) offsets of every item of a BOM's "Paths" tree, in leaf order.
struct BomItemBlocks {
    qsizetype value;      // where the value block starts (the item's number)
    qsizetype key;        // where the key block starts (its parent's number, then its name)
    qsizetype keyIndexAt; // where the leaf names the key block
};

QList<BomItemBlocks> bomItems(const QByteArray &bom)
{
    const auto word = [&bom](qsizetype at) { return qFromBigEndian<quint32>(bom.constData() + at); };
    // Block n has its address at table + 4 + n * 8, after the count of blocks; the length that
    // follows the address is not needed here.
    const qsizetype table = word(16);
    const auto address = [&](quint32 index) { return qsizetype(word(table + 4 + qsizetype(index) * 8)); };
    const qsizetype vars = word(24);
    const qsizetype paths = bom.indexOf("Paths", vars);
    // Goes from the variable to the tree's block, and from the word at 8 of that block to the root
    // node.
    qsizetype node = address(word(address(word(paths - 5)) + 8));
    // A node that starts with 0 is no leaf. Taking the first child each time leads to the leftmost
    // leaf, from which the others are reached.
    while (qFromBigEndian<quint16>(bom.constData() + node) == 0)
        node = address(word(node + 12));
    QList<BomItemBlocks> items;
    for (;;) {
        // The count is at 2, and the items follow from 12, each a value index and a key index of 4
        // bytes. For i = 2 the value index is at 28 and the key index at 32.
        for (quint16 i = 0; i < qFromBigEndian<quint16>(bom.constData() + node + 2); ++i) {
            const qsizetype at = node + 12 + i * 8;
            items.append({address(word(at)), address(word(at + 4)), at + 4});
        }
        // The word at 4 names the next leaf; 0 marks the last one.
        if (word(node + 4) == 0)
            return items;
        node = address(word(node + 4));
    }
}

// A BOM of 3000 files in one folder whose items are then made a chain, each the parent of
// the next: 20 KB of names give 27 million characters of paths.
QByteArray bomWithAChainOfPaths(const Scene &scene)
{
    const QString folder = scene.work + QStringLiteral("/flat");
    // Each name has 5 characters, 6 with its slash. In a chain the k-th path is about 6 * k long,
    // and the sum up to 3000 is about 27 million.
    for (int i = 0; i < 3000; ++i)
        writeFile(folder + QStringLiteral("/f%1").arg(i, 4, 10, QLatin1Char('0')), {});
    const QString path = scene.work + QStringLiteral("/Bom");
    EXPECT_TRUE(BomWriter::write(folder, path));
    QByteArray bom = readFile(path);
    const QList<BomItemBlocks> items = bomItems(bom);
    // Items 0 and 1 keep their parents. From item 2 on, the parent number that opens the key is
    // replaced by the number of the item before, so the blocks keep their sizes and nothing else
    // in the file moves.
    for (qsizetype i = 2; i < items.size(); ++i)
        memcpy(bom.data() + items[i].key, bom.constData() + items[i - 1].value, 4);
    return bom;
}

// Each row starts from a good archive or a small handmade one and breaks a single rule, so that
// the expected message shows which check caught it. A row needs a reader, a function that builds
// the bytes, and a piece of the message particular enough not to match another failure.
const HostileCase kCases[] = {
    {"XarTruncatedHeader", Reader::Xar, [](const Scene &s) { return goodXar(s).left(10); },
     "truncated header"},
    {"XarTocLengthPastTheEnd", Reader::Xar,
     [](const Scene &s) {
         const QByteArray good = goodXar(s);
         // The table of contents starts after the 28-byte header, so a length equal to the whole
         // file ends 28 bytes too far.
         return withHeaderField(good, 8, quint64(good.size()));
     },
     "extends past the end of the file"},
    {"XarHugeToc", Reader::Xar, [](const Scene &s) { return withHeaderField(goodXar(s), 16, 1ull << 40); },
     "larger than 64 MiB"},
    {"XarBadZlibData", Reader::Xar,
     [](const Scene &s) {
         QByteArray bad = goodXar(s);
         // The compressed data starts at 28. Its first two bytes, the zlib header, are kept, so
         // the failure comes from the data behind them. XOR with a value other than 0 is certain
         // to change each byte.
         for (qsizetype i = 30; i < 60; ++i)
             bad[i] = char(bad[i] ^ 0x5A);
         return bad;
     },
     "table of contents"},
    {"XarDataOffsetPastTheHeap", Reader::Xar,
     [](const Scene &s) {
         return rewriteToc(goodXar(s), [](const QByteArray &xml) {
             QString text = QString::fromUtf8(xml);
             // Rewrites the offset wherever it directly follows a length. The blank keeps the
             // group number apart from the digits, and the new offset is far beyond a heap of a
             // few kilobytes.
             text.replace(QRegularExpression(QStringLiteral("(<length>\\d+</length>\\s*<offset>)\\d+")),
                          QStringLiteral("\\1 99999999"));
             return text.toUtf8();
         });
     },
     "lies outside the heap"},
    {"XarEntityExpansion", Reader::Xar,
     [](const Scene &s) {
         return rewriteToc(goodXar(s), [](const QByteArray &xml) {
             return zuno::testing::withExpandingEntity(QByteArray(xml).replace(
                 "<name>b</name>", "<name>" + zuno::testing::entityReferences() + "</name>"));
         });
     },
     "document type declarations are not accepted"},
    {"XarFileFlood", Reader::Xar,
     [](const Scene &s) {
         // 14 MB of text in 30 KB; two million entries would take about a gigabyte.
         return rewriteToc(goodXar(s), [](const QByteArray &xml) {
             // 2000000 elements of 7 bytes are 14 MB, below the 64 MiB allowed for the table, so
             // the limit on the number of files has to stop this one.
             return QByteArray(xml).replace("</toc>", QByteArray("<file/>").repeated(2000000) + "</toc>");
         });
     },
     "more than 100000 files in the table of contents"},
    {"XarMemberWithAWrongChecksum", Reader::Xar,
     [](const Scene &s) {
         // The checksum is found by its value, as the contents of "b" are known. The 40 zeros have
         // the length of a SHA-1 in hex, so the field stays well formed and only the comparison
         // can fail.
         const QByteArray sum = QCryptographicHash::hash("evil\n", QCryptographicHash::Sha1).toHex();
         return rewriteToc(goodXar(s), [&](const QByteArray &xml) {
             return QByteArray(xml).replace(sum, QByteArray(40, '0'));
         });
     },
     "b: extracted checksum mismatch"},
    {"XarTocInAnotherEncoding", Reader::Xar,
     [](const Scene &s) {
         return rewriteToc(goodXar(s), [](const QByteArray &xml) {
             // The declaration alone changes, not the bytes of the text; the reader must refuse
             // the encoding by its name.
             return QByteArray(xml).replace("encoding=\"UTF-8\"", "encoding=\"ISO-8859-1\"");
         });
     },
     "table of contents in the encoding ISO-8859-1"},
    {"XarDotDotMember", Reader::Xar,
     [](const Scene &s) { return renamedMember(s, QStringLiteral("../escaped")); }, "../escaped"},
    {"XarAbsoluteMember", Reader::Xar,
     [](const Scene &s) { return renamedMember(s, s.outside + QStringLiteral("/absolute")); },
     "Path is absolute"},
    {"XarFileThroughALink", Reader::Xar,
     [](const Scene &s) { return renamedMember(s, QStringLiteral("a/b")); }, "a/b"},
    {"CpioDotDotMember", Reader::Ditto,
     [](const Scene &) {
         // From "dest/in" this name leads to "dest/escaped", the path the test checks afterwards.
         return cpioWith({{".", AE_IFDIR, {}}, {"./../escaped", AE_IFREG, "evil\n"}});
     },
     "../escaped"},
    {"CpioAbsoluteMember", Reader::Ditto,
     [](const Scene &s) {
         return cpioWith({{QFile::encodeName(s.outside) + "/absolute", AE_IFREG, "evil\n"}});
     },
     "Path is absolute"},
    {"CpioFileThroughALink", Reader::Ditto,
     [](const Scene &s) {
         // The order matters: the link has to exist when the file below it arrives, or the name
         // would just mean a new folder "a".
         return cpioWith({{"./a", AE_IFLNK, QFile::encodeName(s.outside)}, {"./a/b", AE_IFREG, "evil\n"}});
     },
     "./a/b"},
    {"CpioFileWithoutAName", Reader::Ditto,
     [](const Scene &) {
         // libarchive writes no entry without a name; this one is written by hand (odc).
         const auto header = [](const QByteArray &name, int mode, int size) {
             // The odc fields are octal text of fixed width: magic, device and inode (18
             // characters), mode (6), then owner, group, a link count of 1 and the device number
             // (24), time (11), name length (6) and file size (11), 76 in all. The name length
             // counts the closing zero byte, so an empty name has 1.
             return "070707000000000000" + QByteArray::number(mode, 8).rightJustified(6, '0') +
                    "000000000000000001000000" + QByteArray(11, '0') +
                    QByteArray::number(name.size() + 1, 8).rightJustified(6, '0') +
                    QByteArray::number(size, 8).rightJustified(11, '0') + name + '\0';
         };
         // A regular file of one byte with an empty name, then the entry that ends a cpio archive.
         // Without a name the file would fall on the destination itself, which the test therefore
         // checks to be a folder still.
         return header("", 0100644, 1) + "x" + header("TRAILER!!!", 0, 0);
     },
     ": not a folder"},
    {"CpioTruncated", Reader::Ditto,
     [](const Scene &) {
         const QByteArray good = cpioWith({{"./f", AE_IFREG, QByteArray(100000, 'f')}});
         // The one file makes up nearly all of the archive, so half of it ends before the file's
         // contents do.
         return good.left(good.size() / 2);
     },
     "ditto: "},
    {"BomBlockIndexOutOfRange", Reader::Bom, [](const Scene &s) { return bomWithPathsBlock(s, 0xFFFF); },
     "block index 65535 out of range"},
    {"BomNullBlock", Reader::Bom, [](const Scene &s) { return bomWithPathsBlock(s, 0); },
     "block index 0 out of range"},
    {"BomBlockTablePastTheEnd", Reader::Bom,
     [](const Scene &s) {
         QByteArray bom = goodBom(s);
         // An offset equal to the size of the file points just behind its last byte, the smallest
         // value that leaves no table at all.
         qToBigEndian(quint32(bom.size()), bom.data() + 16);
         return bom;
     },
     "block table outside the file"},
    {"BomKeyBlockNamedTwice", Reader::Bom,
     [](const Scene &s) {
         QByteArray bom = goodBom(s);
         const QList<BomItemBlocks> items = bomItems(bom);
         // Points the third item's key at the block of the second, so two items would share one
         // name and parent.
         memcpy(bom.data() + items[2].keyIndexAt, bom.constData() + items[1].keyIndexAt, 4);
         return bom;
     },
     "used twice"},
    {"BomChainOfPaths", Reader::Bom, bomWithAChainOfPaths, "paths longer than the file can describe"},
    {"BomTruncated", Reader::Bom, [](const Scene &s) { return goodBom(s).left(20); },
     "not a bill of materials"},
};

class HostileInput : public ::testing::TestWithParam<HostileCase> {
protected:
    // Each row runs with a fixture object of its own, so no case sees the files of another.
    zuno::testing::ScopedTempRoot root;
};

// What the reader of the case says about the damaged file.
QString readDamaged(Reader reader, const QString &file, const Scene &scene)
{
    // BomReader reports through its error object, the tools through their output; both come back
    // as one text to search.
    if (reader == Reader::Bom) {
        BomReader bom;
        ZUNOError error;
        EXPECT_FALSE(bom.open(file, &error));
        return error.localizedDescription();
    }
    // The memory cap makes a reader that builds up a huge input fail here, rather than strain the
    // machine that runs the tests.
    const ToolRun run = reader == Reader::Xar
                            ? runToolWithMemoryCap(QStringLiteral("/usr/bin/xar"),
                                                   {QStringLiteral("-xf"), file}, scene.destination)
                            : runToolWithMemoryCap(QStringLiteral("/usr/bin/ditto"),
                                                   {QStringLiteral("-x"), file, scene.destination});
    // The status must be exactly 1, the tool's own report of failure; a right message does not
    // make up for another way of ending.
    EXPECT_EQ(run.status, 1) << run.output.toStdString();
    return run.output;
}

} // namespace

TEST_P(HostileInput, FailsWithAClearErrorAndWritesNothingOutside)
{
    const HostileCase &c = GetParam();
    const Scene scene{root.path(), root.makePath(QStringLiteral("dest/in")),
                      root.makePath(QStringLiteral("outside")), root.makePath(QStringLiteral("work"))};
    for (const QString &folder : {scene.destination, scene.outside, scene.work})
        QDir().mkpath(folder);
    // The damaged file lies beside the destination and the outside folder, so that it is not
    // counted among the things written there.
    const QString file = root.makePath(QStringLiteral("damaged"));
    writeFile(file, c.build(scene));

    const QString message = readDamaged(c.reader, file, scene);
    EXPECT_TRUE(message.contains(QString::fromUtf8(c.reason))) << message.toStdString();
    EXPECT_EQ(itemsBelow(scene.outside), QStringList());
    // The place that "../escaped" would reach from the destination.
    EXPECT_FALSE(QFileInfo::exists(root.path() + QStringLiteral("/dest/escaped")));
    // Holds for the rows that rename "b" as well as for the one with the wrong checksum, where the
    // contents are known to be bad only after they have been read.
    EXPECT_FALSE(QFileInfo::exists(scene.destination + QStringLiteral("/b")))
        << "a refused member is not left";
    // isDir() follows links, so the second test is needed to notice a destination that was
    // replaced by a link to a folder.
    EXPECT_TRUE(QFileInfo(scene.destination).isDir() && !QFileInfo(scene.destination).isSymLink());
}

INSTANTIATE_TEST_SUITE_P(Table, HostileInput, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<HostileCase> &info) {
                             // The row's name becomes part of the test's name, so it has to be
                             // unique and may hold letters, digits and underscores only.
                             return std::string(info.param.name);
                         });
