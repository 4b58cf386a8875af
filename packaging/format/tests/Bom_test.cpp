/*
 * Writes bills of materials from folders on disk, reads them back and compares each entry with
 * what lstat() and the cksum tool say about the same item. The fixture names the source folder and
 * the target; a test fills the folder first and then calls written(), which does the writing and
 * the opening. Using cksum as the judge keeps a mistake shared by writer and reader from passing.
 * The last test also reads the raw bytes, to see that a large tree is really split into several
 * nodes.
 */
#include "packaging/format/BomReader.h"
#include "packaging/format/BomWriter.h"
#include "packaging/format/tests/PackageFixtures.h"
#include "testing/TempRoot.h"

#include <QDir>
#include <QtEndian>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace zuno;
using namespace zuno::packaging;
using namespace zuno::packaging::testing;

namespace {

class BomTest : public zuno::testing::TempRootTest {
protected:
    void SetUp() override
    {
        source = root.makePath(QStringLiteral("source"));
        bom = root.makePath(QStringLiteral("Bom"));
    }

    BomReader written()
    {
        ZUNOError error;
        // EXPECT rather than ASSERT, since ASSERT can only be used in functions that return void.
        EXPECT_TRUE(BomWriter::write(source, bom, &error)) << error.localizedDescription().toStdString();
        BomReader reader;
        EXPECT_TRUE(reader.open(bom, &error)) << error.localizedDescription().toStdString();
        return reader;
    }

    QString source;
    QString bom;
};

// The checksum GNU cksum prints for the bytes of a file or of a text.
quint32 cksumOfFile(const QString &path)
{
    // cksum prints the checksum, the size and the name with blanks between them; the first field
    // is kept.
    return runTool(QStringLiteral("/usr/bin/cksum"), {path}).output.section(QLatin1Char(' '), 0, 0).toUInt();
}

quint32 cksumOfText(const QByteArray &text)
{
    // printf %s adds no newline, which would change the checksum.
    return runShell(QStringLiteral("printf %s \"$1\" | cksum"), {QString::fromUtf8(text)})
        .output.section(QLatin1Char(' '), 0, 0)
        .toUInt();
}

quint32 u32(const QByteArray &bytes, qsizetype offset)
{
    return qFromBigEndian<quint32>(bytes.constData() + offset);
}

// Is-leaf of the root node of the "Paths" tree, read by hand from the public layout.
bool pathsRootIsLeaf(const QByteArray &file)
{
    // The word at 16 is the offset of the block table, the one at 24 that of the variables. The
    // table starts with a count, then holds an address and a length of 4 bytes each per block: the
    // pair of block 3 is at table + 28 and table + 32.
    const quint32 table = u32(file, 16);
    const auto block = [&](quint32 index) {
        return file.mid(u32(file, table + 4 + index * 8), u32(file, table + 8 + index * 8));
    };
    const quint32 vars = u32(file, 24);
    // Past the count, each variable is a 4-byte block index, a length byte and the name, so
    // "BomInfo" takes 5 + 7 = 12 bytes.
    qsizetype at = vars + 4;
    for (quint32 i = 0; i < u32(file, vars); ++i) {
        const int length = quint8(file[at + 4]);
        // From the inside out: the variable names the tree's block, the word at 8 of that block
        // names the root node, and the node's first 16 bits are 1 for a leaf.
        if (file.mid(at + 5, length) == "Paths")
            return qFromBigEndian<quint16>(block(u32(block(u32(file, at)), 8)).constData()) == 1;
        at += 5 + length;
    }
    ADD_FAILURE() << "no Paths variable";
    return true;
}

} // namespace

TEST_F(BomTest, ReaderGivesTheTreeWithTheChecksumsOfCksum)
{
    makeFixtureTree(source);
    const BomReader reader = written();
    EXPECT_TRUE(readFile(bom).startsWith("BOMStore"));
    EXPECT_EQ(reader.variableNames(), (QStringList{"BomInfo", "Paths", "HLIndex", "VIndex", "Size64"}));
    QStringList paths;
    for (const BomEntry &entry : reader.entries()) {
        paths << entry.path;
        const QString onDisk = QDir(source).filePath(entry.path);
        const std::string name = entry.path.toStdString();
        // lstat() describes a symbolic link itself, not the file it leads to.
        struct stat st {};
        ASSERT_EQ(lstat(QFile::encodeName(onDisk).constData(), &st), 0) << name;
        EXPECT_EQ(entry.mode, quint16(st.st_mode)) << name;
        EXPECT_EQ(entry.uid, st.st_uid) << name;
        EXPECT_EQ(entry.gid, st.st_gid) << name;
        EXPECT_EQ(entry.mtime, quint32(kFixtureTime)) << name;
        if (S_ISREG(st.st_mode)) {
            EXPECT_EQ(entry.type, 1) << name;
            EXPECT_EQ(entry.size, quint32(st.st_size)) << name;
            EXPECT_EQ(entry.checksum, cksumOfFile(onDisk)) << name;
        } else if (S_ISDIR(st.st_mode)) {
            EXPECT_EQ(entry.type, 2) << name;
            EXPECT_EQ(entry.size, 0u) << name;
        } else {
            EXPECT_EQ(entry.type, 3) << name;
            EXPECT_EQ(entry.linkTarget, "f1") << name;
            // A link has no contents to sum, so its checksum is that of the target's text.
            EXPECT_EQ(entry.checksum, cksumOfText("f1")) << name;
        }
    }
    EXPECT_EQ(paths, fixtureWalkOrder());
}

TEST_F(BomTest, ChecksumsAgreeWithCksumForEmptyAndLargeFiles)
{
    QByteArray large(300000, Qt::Uninitialized);
    for (qsizetype i = 0; i < large.size(); ++i)
        large[i] = char((i * 7919) >> 3);
    writeFile(source + QStringLiteral("/empty"), QByteArray());
    writeFile(source + QStringLiteral("/large"), large);
    writeFile(source + QStringLiteral("/one"), "a");
    const BomReader reader = written();
    for (const BomEntry &entry : reader.entries()) {
        if (entry.type == 1) {
            EXPECT_EQ(entry.checksum, cksumOfFile(QDir(source).filePath(entry.path)))
                << entry.path.toStdString();
        }
    }
}

TEST_F(BomTest, ATwoThousandItemTreeSpansSeveralLeavesAndReadsBack)
{
    QStringList expected = {"."};
    for (int folder = 0; folder < 8; ++folder) {
        const QString name = QStringLiteral("d%1").arg(folder);
        expected << QStringLiteral("./") + name;
        for (int file = 0; file < 250; ++file) {
            // Three digits with leading zeros make the order of names that of the numbers: f002
            // comes before f010.
            const QString item = QStringLiteral("%1/f%2").arg(name).arg(file, 3, 10, QLatin1Char('0'));
            writeFile(QDir(source).filePath(item), QByteArray::number(file));
            expected << QStringLiteral("./") + item;
        }
    }
    const BomReader reader = written();
    QStringList paths;
    for (const BomEntry &entry : reader.entries())
        paths << entry.path;
    // 1 top folder, 8 folders and 8 * 250 files make 2009 paths, each folder directly before its
    // files.
    EXPECT_EQ(paths, expected);
    // A root that is no leaf shows that the items did not fit into a single node; without this the
    // test could pass on a flat tree.
    EXPECT_FALSE(pathsRootIsLeaf(readFile(bom)));
}
