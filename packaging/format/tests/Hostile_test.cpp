// Damaged and malicious archives: each row is a small file made by changing a good one.
// Every row must end in a clear error, with nothing written outside the destination.

#include "packaging/format/BomReader.h"
#include "packaging/format/BomWriter.h"
#include "packaging/format/tests/PackageFixtures.h"
#include "testing/TempRoot.h"

#include <QDir>
#include <QRegularExpression>
#include <QtEndian>
#include <archive.h>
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
    QString destination;
    QString outside;
    QString work;
};

enum class Reader { Xar, Ditto, Bom };

struct HostileCase {
    const char *name;
    Reader reader;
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
    QFile::link(scene.outside, work + QStringLiteral("/a"));
    const QString archive = scene.work + QStringLiteral("/good.xar");
    writeXar(archive, work, {"a", "b", "c"});
    return readFile(archive);
}

QByteArray renamedMember(const Scene &scene, const QString &newName)
{
    return rewriteToc(goodXar(scene), [&](const QByteArray &xml) {
        return QByteArray(xml).replace("<name>b</name>", "<name>" + newName.toUtf8() + "</name>");
    });
}

QByteArray withHeaderField(QByteArray file, qsizetype offset, quint64 value)
{
    qToBigEndian(value, file.data() + offset);
    return file;
}

struct CpioItem {
    QByteArray name;
    mode_t type;
    QByteArray content; // a link's target for a symbolic link
};

// A payload as another tool could write it, with the names given.
QByteArray cpioWith(const Scene &scene, const QList<CpioItem> &items)
{
    const QString path = scene.work + QStringLiteral("/payload.cpio.gz");
    archive *writer = archive_write_new();
    archive_write_set_format_cpio_odc(writer);
    archive_write_add_filter_gzip(writer);
    archive_write_open_filename(writer, QFile::encodeName(path).constData());
    for (const CpioItem &item : items) {
        archive_entry *entry = archive_entry_new();
        archive_entry_copy_pathname(entry, item.name.constData());
        archive_entry_set_filetype(entry, item.type);
        archive_entry_set_perm(entry, 0644);
        archive_entry_set_size(entry, item.type == AE_IFREG ? item.content.size() : 0);
        if (item.type == AE_IFLNK)
            archive_entry_copy_symlink(entry, item.content.constData());
        EXPECT_EQ(archive_write_header(writer, entry), ARCHIVE_OK) << archive_error_string(writer);
        if (item.type == AE_IFREG)
            archive_write_data(writer, item.content.constData(), size_t(item.content.size()));
        archive_entry_free(entry);
    }
    archive_write_free(writer);
    return readFile(path);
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
    const qsizetype vars = qFromBigEndian<quint32>(bom.constData() + 24);
    const qsizetype paths = bom.indexOf("Paths", vars);
    qToBigEndian(index, bom.data() + paths - 5);
    return bom;
}

const HostileCase kCases[] = {
    {"XarTruncatedHeader", Reader::Xar, [](const Scene &s) { return goodXar(s).left(10); },
     "truncated header"},
    {"XarTocLengthPastTheEnd", Reader::Xar,
     [](const Scene &s) {
         const QByteArray good = goodXar(s);
         return withHeaderField(good, 8, quint64(good.size()));
     },
     "extends past the end of the file"},
    {"XarHugeToc", Reader::Xar, [](const Scene &s) { return withHeaderField(goodXar(s), 16, 1ull << 40); },
     "larger than 64 MiB"},
    {"XarBadZlibData", Reader::Xar,
     [](const Scene &s) {
         QByteArray bad = goodXar(s);
         for (qsizetype i = 30; i < 60; ++i)
             bad[i] = char(bad[i] ^ 0x5A);
         return bad;
     },
     "table of contents"},
    {"XarDataOffsetPastTheHeap", Reader::Xar,
     [](const Scene &s) {
         return rewriteToc(goodXar(s), [](const QByteArray &xml) {
             QString text = QString::fromUtf8(xml);
             text.replace(QRegularExpression(QStringLiteral("(<length>\\d+</length>\\s*<offset>)\\d+")),
                          QStringLiteral("\\1 99999999"));
             return text.toUtf8();
         });
     },
     "lies outside the heap"},
    {"XarDotDotMember", Reader::Xar,
     [](const Scene &s) { return renamedMember(s, QStringLiteral("../escaped")); }, "../escaped"},
    {"XarAbsoluteMember", Reader::Xar,
     [](const Scene &s) { return renamedMember(s, s.outside + QStringLiteral("/absolute")); },
     "Path is absolute"},
    {"XarFileThroughALink", Reader::Xar,
     [](const Scene &s) { return renamedMember(s, QStringLiteral("a/b")); }, "a/b"},
    {"CpioDotDotMember", Reader::Ditto,
     [](const Scene &s) {
         return cpioWith(s, {{".", AE_IFDIR, {}}, {"./../escaped", AE_IFREG, "evil\n"}});
     },
     "../escaped"},
    {"CpioAbsoluteMember", Reader::Ditto,
     [](const Scene &s) {
         return cpioWith(s, {{QFile::encodeName(s.outside) + "/absolute", AE_IFREG, "evil\n"}});
     },
     "Path is absolute"},
    {"CpioFileThroughALink", Reader::Ditto,
     [](const Scene &s) {
         return cpioWith(s, {{"./a", AE_IFLNK, QFile::encodeName(s.outside)}, {"./a/b", AE_IFREG, "evil\n"}});
     },
     "./a/b"},
    {"CpioTruncated", Reader::Ditto,
     [](const Scene &s) {
         const QByteArray good = cpioWith(s, {{"./f", AE_IFREG, QByteArray(100000, 'f')}});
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
         qToBigEndian(quint32(bom.size()), bom.data() + 16);
         return bom;
     },
     "block table outside the file"},
    {"BomTruncated", Reader::Bom, [](const Scene &s) { return goodBom(s).left(20); },
     "not a bill of materials"},
};

class HostileInput : public ::testing::TestWithParam<HostileCase> {
protected:
    zuno::testing::ScopedTempRoot root;
};

// What the reader of the case says about the damaged file.
QString readDamaged(Reader reader, const QString &file, const Scene &scene)
{
    if (reader == Reader::Bom) {
        BomReader bom;
        ZUNOError error;
        EXPECT_FALSE(bom.open(file, &error));
        return error.localizedDescription();
    }
    const ToolRun run =
        reader == Reader::Xar
            ? runTool(QStringLiteral("/usr/bin/xar"), {QStringLiteral("-xf"), file}, scene.destination)
            : runTool(QStringLiteral("/usr/bin/ditto"), {QStringLiteral("-x"), file, scene.destination});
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
    const QString file = root.makePath(QStringLiteral("damaged"));
    writeFile(file, c.build(scene));

    const QString message = readDamaged(c.reader, file, scene);
    EXPECT_TRUE(message.contains(QString::fromUtf8(c.reason))) << message.toStdString();
    EXPECT_EQ(itemsBelow(scene.outside), QStringList());
    EXPECT_FALSE(QFileInfo::exists(root.path() + QStringLiteral("/dest/escaped")));
}

INSTANTIATE_TEST_SUITE_P(Table, HostileInput, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<HostileCase> &info) {
                             return std::string(info.param.name);
                         });
