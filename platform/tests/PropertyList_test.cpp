/*
 * Reading, writing and describing property lists are tested through QVariant values. Helpers put
 * binary lists together byte by byte and nest XML to a chosen depth, so that broken or extreme
 * input can be made in memory and given to propertyListFromData. The file tests write into a
 * temporary folder, or onto prepared disks, then check content, mode, owner and what else lies in
 * the folder. Refusals are checked by their error as well as by the empty result. The last test
 * compares the quick reader of the writer's own XML with libplist, body by body.
 */
#include "platform/PropertyList.h"
#include "platform/linux/PropertyListXmlReader.h"
#include "testing/FailingFileSystem.h"
#include "testing/TempRoot.h"
#include "testing/Unprivileged.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPoint>
#include <QTemporaryDir>
#include <QtEndian>
#include <algorithm>
#include <bit>
#include <gtest/gtest.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

using namespace zuno;
using namespace zuno::platform;

namespace {

// Shared by the fixture test and the round trip test, so the XML fixture, the binary fixture and
// the writer's output must all yield these same values.
void expectSample(const QVariantMap &map)
{
    EXPECT_EQ(map.value("vrq_url").toString(), "https://vrq.example.test:8443/");
    // The type is checked apart from the value, because toBool() would also turn the number 1 into
    // true.
    EXPECT_EQ(map.value("allowInvalidCertificate").typeId(), QMetaType::Bool);
    EXPECT_TRUE(map.value("allowInvalidCertificate").toBool());
    EXPECT_EQ(map.value("OvaneBadgeNbr").toLongLong(), 3);
    EXPECT_EQ(map.value("Negative").toLongLong(), -7);
    EXPECT_DOUBLE_EQ(map.value("Ratio").toDouble(), 0.5);
    EXPECT_EQ(map.value("When").toDateTime().toUTC(), QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5), Qt::UTC));
    EXPECT_EQ(map.value("Blob").toByteArray(), QByteArray::fromHex("000102ff"));
    // The accented letter is spelled as its UTF-8 bytes, so a reader that mistakes the encoding
    // yields two characters and fails here.
    EXPECT_EQ(map.value("List").toList(), (QVariantList{"a", QString::fromUtf8("Caf\xc3\xa9")}));
}

QByteArray bigEndian32(quint32 value)
{
    QByteArray bytes(4, 0);
    qToBigEndian(value, bytes.data());
    return bytes;
}

QByteArray bigEndian64(quint64 value)
{
    QByteArray bytes(8, 0);
    qToBigEndian(value, bytes.data());
    return bytes;
}

// A binary property list of encoded objects, the first at the top; offsets and object
// references are four bytes wide.
QByteArray binaryList(const QList<QByteArray> &objects)
{
    // The head is eight bytes long, so the first object's offset is 8.
    QByteArray data = "bplist00";
    QByteArray offsets;
    for (const QByteArray &object : objects) {
        // The offset is taken before the object is appended, so it points at the object's marker
        // byte. Its place in the table is the number by which other objects refer to it.
        offsets += bigEndian32(quint32(data.size()));
        data += object;
    }
    const quint64 offsetsAt = quint64(data.size());
    data += offsets;
    // The trailer is 32 bytes: six of padding, the width of an offset, the width of a reference,
    // then the object count, the number of the top object (0) and the position of the offset
    // table. For a single object of five bytes the table starts at 8 + 5 = 13.
    data += QByteArray(6, 0) + char(4) + char(4) + bigEndian64(quint64(objects.size())) + bigEndian64(0) +
            bigEndian64(offsetsAt);
    return data;
}

// An array of the given objects (fewer than 15).
QByteArray arrayOf(std::initializer_list<quint32> objects)
{
    // The marker's low half holds the count, so two references make 0xA2 and eight more bytes. A
    // low half of 15 would announce a separate length instead. The numbers are not checked, which
    // lets tests refer to an object that is not there or to the array itself.
    QByteArray array(1, char(0xA0 | objects.size()));
    for (quint32 object : objects)
        array += bigEndian32(object);
    return array;
}

// UTF-16 text.
QByteArray utf16Text(const QString &text)
{
    // The count is in UTF-16 units and shares the marker byte, so it too must stay below 15. Each
    // unit follows with its high byte first: U+00E9, U+0000 and "b" become 63 00E9 0000 0062.
    QByteArray encoded(1, char(0x60 | text.size()));
    for (QChar c : text)
        encoded += char(c.unicode() >> 8) + QByteArray(1, char(c.unicode() & 0xFF));
    return encoded;
}

// Arrays nested depth deep, in both forms.
QByteArray nestedXml(int depth)
{
    // The depth counts the arrays themselves and the innermost is empty, so a depth of 2 gives one
    // array holding an empty one. nestedBinary counts the same way, which lets both be tested
    // against one limit.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\">" +
           QByteArray("<array>").repeated(depth) + QByteArray("</array>").repeated(depth) + "</plist>";
}

QByteArray nestedBinary(int depth)
{
    // The object at place i - 1 refers to the one at place i, and an empty array closes the chain.
    // A depth of 3 gives object 0 holding 1, object 1 holding 2, and object 2 empty.
    QList<QByteArray> objects;
    for (int i = 1; i < depth; ++i)
        objects << arrayOf({quint32(i)});
    objects << arrayOf({});
    return binaryList(objects);
}

// Equal in type, null-ness and value at every level.
bool identicalValues(const QVariant &a, const QVariant &b)
{
    // Comparing the variants alone would not do, since QVariant converts between number types and
    // an integer 1 would equal a double 1.0.
    if (a.typeId() != b.typeId() || a.isNull() != b.isNull())
        return false;
    switch (a.typeId()) {
    case QMetaType::QVariantMap: {
        const QVariantMap x = a.toMap(), y = b.toMap();
        // With equal key lists every lookup in y below finds an entry, so no default value can
        // stand in for a missing key.
        if (x.keys() != y.keys())
            return false;
        for (auto it = x.cbegin(); it != x.cend(); ++it) {
            if (!identicalValues(it.value(), y.value(it.key())))
                return false;
        }
        return true;
    }
    case QMetaType::QVariantList: {
        const QVariantList x = a.toList(), y = b.toList();
        // Given both ends, std::equal also reports lists of different length as unequal, and it
        // comes back to this function for each pair of elements.
        return std::equal(x.cbegin(), x.cend(), y.cbegin(), y.cend(), identicalValues);
    }
    case QMetaType::QString:
        // An equal sign between strings does not tell a null one from an empty one, so null-ness
        // is compared by itself; the same goes for byte arrays below.
        return a.toString().isNull() == b.toString().isNull() && a == b;
    case QMetaType::QByteArray:
        return a.toByteArray().isNull() == b.toByteArray().isNull() && a == b;
    default:
        return a == b;
    }
}

// Gives an invalid value when the writer refuses, so a comparison with the original fails. The
// error comes from whichever of the two steps failed.
QVariant roundTrip(const QVariant &value, ZUNOError *error = nullptr)
{
    const QByteArray xml = propertyListToXml(value, error);
    return xml.isEmpty() ? QVariant() : propertyListFromData(xml, error);
}

} // namespace

TEST(PropertyList, ReadsXmlAndBinaryFixtures)
{
    for (const char *name : {"sample.xml.plist", "sample.binary.plist"}) {
        SCOPED_TRACE(name);
        ZUNOError error;
        // The same call reads both forms, without being told which one the file holds.
        const QVariant value = readPropertyList(QStringLiteral(ZUNO_FIXTURES "/") + name, &error);
        ASSERT_TRUE(value.isValid()) << error.localizedDescription().toStdString();
        expectSample(value.toMap());
    }
}

TEST(PropertyList, XmlRoundTripKeepsEveryType)
{
    // Starting from the binary fixture means that the XML checked below was made by the writer and
    // not carried over from the input.
    const QVariantMap original = readPropertyList(ZUNO_FIXTURES "/sample.binary.plist").toMap();
    QTemporaryDir dir;
    const QString path = dir.filePath("out.plist");
    ASSERT_TRUE(writePropertyList(path, original));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().startsWith("<?xml"));
    expectSample(readPropertyList(path).toMap());
}

TEST(PropertyList, InvalidDataAndUnwritableValuesReportErrors)
{
    ZUNOError error;
    EXPECT_FALSE(propertyListFromData("not a plist", &error).isValid());
    EXPECT_EQ(error.domain(), PropertyListErrorDomain);
    // No data at all is a failure too, not an empty list.
    EXPECT_FALSE(propertyListFromData(QByteArray(), &error).isValid());

    // The error still holds the earlier failure, so it is cleared to show that the next call sets
    // one itself.
    error = ZUNOError();
    // A QPoint has no property list form. The refusal shows as empty output, even though the value
    // sits inside a dictionary.
    EXPECT_TRUE(propertyListToXml(QVariantMap{{"bad", QVariant::fromValue(QPoint(1, 2))}}, &error).isEmpty());
    EXPECT_FALSE(error.isNull());
}

TEST(PropertyList, FailedWriteKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("keep.plist");
    ASSERT_TRUE(writePropertyList(path, QVariantMap{{"a", 1}}));
    // A value that cannot be written leaves the file as it was.
    EXPECT_FALSE(writePropertyList(path, QVariantMap{{"a", QVariant::fromValue(QPoint())}}));
    EXPECT_EQ(readPropertyList(path).toMap().value("a").toInt(), 1);
    // So does a folder in which no temporary file can be made (root ignores modes, so a
    // missing folder stands in for a read-only one).
    ZUNOError error;
    EXPECT_FALSE(writePropertyList(dir.filePath("missing/x.plist"), QVariantMap{{"a", 2}}, &error));
    // The message has to name the file asked for, not a temporary one.
    EXPECT_TRUE(error.localizedDescription().contains("missing/x.plist"));
    // Hidden files are listed as well, so a temporary file left behind under a name with a leading
    // dot would be noticed.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"keep.plist"});
}

TEST(PropertyList, ReplaceKeepsTheFileMode)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("mode.plist");
    ASSERT_TRUE(writePropertyList(path, QVariantMap{{"a", 1}}));
    // The mode is changed between the two writes, so the second has to take it from the file it
    // replaces.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0600), 0);
    ASSERT_TRUE(writePropertyList(path, QVariantMap{{"a", 2}}));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Outside input that crashed or hung libplist or the conversion is "not a property list".
TEST(PropertyList, HostileInputIsNotAPropertyList)
{
    // Each array refers twice to the next: a few hundred bytes that expand to 2^40 nodes.
    QList<QByteArray> doubling;
    // Objects 0 to 38 are arrays that each refer twice to the following object, and object 39 is
    // the integer 1. Followed without a limit, that makes 2^39 integers below 2^39 - 1 arrays.
    for (quint32 i = 1; i < 40; ++i)
        doubling << arrayOf({i, i});
    doubling << QByteArray("\x10\x01", 2);
    // Byte strings that hold a zero byte are given with their length, since a plain literal would
    // end at it. In the first case 0xD1 marks a dictionary of one entry, followed by the reference
    // to its key and then to its value. The array holding itself is object 0 referring to 0, and
    // the one out of range asks for object 7 in a list of one.
    const struct {
        const char *name;
        QByteArray data;
    } cases[] = {
        {"key with U+0000", binaryList({QByteArray(1, char(0xD1)) + bigEndian32(1) + bigEndian32(2),
                                        utf16Text(QStringLiteral("\u00e9") + QChar(0) + "b"), "\x10\x01"})},
        {"ASCII text with U+0000, which libplist cuts", binaryList({arrayOf({1}), QByteArray("\x53"
                                                                                             "a\0b",
                                                                                             4)})},
        {"XML with U+0000", QByteArray("<plist version=\"1.0\"><string>a\0b</string></plist>", 49)},
        {"50,000 nested XML arrays", nestedXml(50000)},
        {"50,000 nested binary arrays", nestedBinary(50000)},
        {"binary array holding itself", binaryList({arrayOf({0})})},
        {"binary objects doubling at each level", binaryList(doubling)},
        {"binary reference out of range", binaryList({arrayOf({7})})},
        {"binary trailer only", QByteArray("bplist00") + QByteArray(32, char(0xFF))},
    };
    for (const auto &c : cases) {
        ZUNOError error;
        EXPECT_FALSE(propertyListFromData(c.data, &error).isValid()) << c.name;
        // Every case must end in the same message, whichever stage turned it down.
        EXPECT_EQ(error.localizedDescription(), "The data is not a property list.") << c.name;
    }
    // As deep as a list may be, and back through XML.
    for (const QByteArray &deepest : {nestedXml(MaxPropertyListDepth), nestedBinary(MaxPropertyListDepth)}) {
        // The outermost array holds just the next one, hence the size of 1. The full depth is then
        // compared after a trip through the writer, so the writer has to reach as deep as the
        // reader.
        const QVariant value = propertyListFromData(deepest);
        EXPECT_EQ(value.toList().size(), 1);
        EXPECT_EQ(roundTrip(value), value);
    }
    // The limit is inclusive: one level more is refused in either form.
    EXPECT_FALSE(propertyListFromData(nestedXml(MaxPropertyListDepth + 1)).isValid());
    EXPECT_FALSE(propertyListFromData(nestedBinary(MaxPropertyListDepth + 1)).isValid());
}

TEST(PropertyList, ValueTextWithU0000IsReadWholeButNeverWritten)
{
    // The accented letter is not ASCII, so the text is stored as UTF-16. The same character in an
    // ASCII text, or in a key, makes the whole list invalid in the test above.
    const QString text = QStringLiteral("\u00e9") + QChar(0) + "b";
    const QVariant value = propertyListFromData(binaryList({arrayOf({1}), utf16Text(text)}));
    EXPECT_EQ(value, QVariant(QVariantList{text}));

    // The text is tried once as a value and once as a key, as both have to be refused.
    for (const QVariant &refused : {QVariant(QVariantList{text}), QVariant(QVariantMap{{text, 1}})}) {
        ZUNOError error;
        EXPECT_TRUE(propertyListToXml(refused, &error).isEmpty());
        EXPECT_TRUE(error.localizedDescription().contains("U+0000"))
            << error.localizedDescription().toStdString();
    }
}

TEST(PropertyList, TextBeginningWithAByteOrderMarkKeepsIt)
{
    // Two marks show that none is taken off: a decoder that drops the first as a signature would
    // leave one and fail the comparison.
    const QString text = QString(QChar(0xFEFF)) + QChar(0xFEFF) + "x";
    const QVariant value = propertyListFromData(binaryList({arrayOf({1}), utf16Text(text)}));
    EXPECT_EQ(value, QVariant(QVariantList{text}));
    for (const QVariant &each : {QVariant(QVariantList{text}), QVariant(QVariantMap{{text, text}})}) {
        SCOPED_TRACE(each.typeId());
        EXPECT_EQ(roundTrip(each), each);
    }
}

TEST(PropertyList, IntegersAndDatesComeBackAsTheyWereOrAreRefused)
{
    // This is 9223372036854775807 + 5, too large for a signed 64-bit integer, so it has to be
    // written and read back as unsigned; the digits are checked below.
    const quint64 big = quint64(std::numeric_limits<qint64>::max()) + 5;
    // This date and the one in 1933 lie about 68 years either side of 2001-01-01, from which
    // binary dates count. That is still within signed 32-bit seconds, while 1900 and 2100, refused
    // further down, are beyond them.
    const QDateTime inRange(QDate(2069, 1, 1), QTime(0, 0, 1), Qt::UTC);
    const QVariantList values{big,        std::numeric_limits<quint64>::max(),
                              qint64(-7), std::numeric_limits<qint64>::min(),
                              inRange,    QDateTime(QDate(1933, 1, 1), QTime(0, 0), Qt::UTC)};
    ZUNOError error;
    EXPECT_EQ(roundTrip(values, &error), QVariant(values)) << error.localizedDescription().toStdString();
    EXPECT_TRUE(propertyListToXml(big).contains("<integer>9223372036854775812</integer>"));

    // The invalid QDateTime is refused like the two dates out of range, and the message has to say
    // that a date was the reason.
    for (const QDateTime &date : {QDateTime(QDate(1900, 1, 1), QTime(0, 0), Qt::UTC),
                                  QDateTime(QDate(2100, 1, 1), QTime(0, 0), Qt::UTC), QDateTime()}) {
        error = ZUNOError();
        EXPECT_TRUE(propertyListToXml(QVariantList{date}, &error).isEmpty()) << date.toString().toStdString();
        EXPECT_TRUE(error.localizedDescription().contains("date"))
            << error.localizedDescription().toStdString();
    }
    // A binary date before 2001 with a fraction (found by fuzzing: it read a second late).
    const double seconds = -336329572.3806823; // from 2001-01-01
    // The marker 0x33 announces a date stored as an eight-byte double. The fraction is cut to
    // milliseconds towards 2001: -336329572.3806823 becomes -336329572.380, which counted back
    // gives 07:07:07.620.
    const QVariant fraction = propertyListFromData(
        binaryList({arrayOf({1}), char(0x33) + bigEndian64(std::bit_cast<quint64>(seconds))}));
    EXPECT_EQ(fraction, QVariant(QVariantList{QDateTime(QDate(1990, 5, 6), QTime(7, 7, 7, 620), Qt::UTC)}));
    // XML dates hold whole seconds, and the fraction is dropped rather than rounded, so .620 stays
    // within second 07 and does not become 08.
    EXPECT_TRUE(propertyListToXml(fraction).contains("<date>1990-05-06T07:07:07Z</date>"));

    // Written by another program: read as they stand.
    const QByteArray xml = "<plist version=\"1.0\"><array><date>1900-01-01T00:00:00Z</date>"
                           "<date>2100-06-01T12:00:00Z</date></array></plist>";
    // The range applies to writing alone: the year 1900 is accepted here although
    // propertyListToXml refuses it above.
    EXPECT_EQ(propertyListFromData(xml),
              QVariant(QVariantList{QDateTime(QDate(1900, 1, 1), QTime(0, 0), Qt::UTC),
                                    QDateTime(QDate(2100, 6, 1), QTime(12, 0), Qt::UTC)}));
}

TEST(PropertyList, ALinkIsReplacedByAFileOfItsOwnAndItsTargetLeftAlone)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("world-writable");
    const QString link = dir.filePath("prefs.plist");
    ASSERT_TRUE(writePropertyList(target, QVariantMap{{"a", 1}}));
    // The mode 0666 is neither of those expected below, so one copied from the target would show.
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0666), 0);
    ASSERT_TRUE(QFile::link(target, link));

    for (const auto &[mode, expected] :
         {std::pair{NewFileMode::Shared, 0644u}, std::pair{NewFileMode::Private, 0600u}}) {
        // Each write turns the link into a regular file, so it is made anew for each mode.
        // QFile::remove takes away the link and not its target.
        ASSERT_TRUE(QFile::remove(link) && QFile::link(target, link));
        ASSERT_TRUE(writePropertyList(link, QVariantMap{{"a", 2}}, mode));
        struct stat st {};
        // lstat looks at the entry itself; stat would follow a link that was still there and
        // report its target as a regular file.
        ASSERT_EQ(::lstat(QFile::encodeName(link).constData(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        // The mask takes in the set-user, set-group and sticky bits, none of which may be set.
        EXPECT_EQ(st.st_mode & 07777, expected);
        EXPECT_EQ(st.st_uid, ::geteuid());
        EXPECT_EQ(readPropertyList(target).toMap().value("a").toInt(), 1);
    }
}

TEST(PropertyList, ReplaceKeepsOwnerAndGroup)
{
    ZUNO_SKIP_UNLESS_ROOT("only root can give a file to another user");
    QTemporaryDir dir;
    const QString path = dir.filePath("owned.plist");
    ASSERT_TRUE(writePropertyList(path, QVariantMap{{"a", 1}}));
    // The test runs as root, so a new file would belong to user 0 unless the writer hands the old
    // owner and group on.
    ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
    ASSERT_TRUE(writePropertyList(path, QVariantMap{{"a", 2}}));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
}

// A file written whole (writeFileAtomically) on a disk that keeps nothing: a full disk refuses
// a write, the failing file system the sync. The earlier file stays as it was, nothing else is
// left, and the error says the step and the reason.
TEST(PropertyList, AWriteTheDiskDoesNotKeepLeavesTheEarlierFile)
{
    ZUNO_SKIP_UNLESS_ROOT("mounts file systems");
    // Declared before the disks, which are built on its path, and so destroyed after them.
    const zuno::testing::ScopedTempRoot root;
    const zuno::testing::DisksThatKeepNothing disks(root.path());
    // At 524288 characters this is far larger than the first file, so the small one fits where
    // this one does not.
    const QVariantMap larger{{"a", QString(512 * 1024, QLatin1Char('x'))}};
    // In the order of disks.disks(): the first disk has to fail in the write, the second in the
    // close.
    const QStringList steps = {"write", "close"};
    QString skipped;
    int index = 0;
    for (const auto &disk : disks.disks()) {
        SCOPED_TRACE(disk.what);
        // Counted before the check for a missing disk, so that a skipped one does not shift the
        // step expected of the next.
        const QString step = steps.value(index++);
        if (!disk.unavailable.isEmpty()) {
            skipped = disk.unavailable;
            continue;
        }
        // The earlier file is put in place through disk.files, while the write under test goes
        // through disk.folder.
        ASSERT_TRUE(writePropertyList(disk.files + "/prefs.plist", QVariantMap{{"a", 1}}));
        const QString path = disk.folder + "/prefs.plist";
        ZUNOError error;
        EXPECT_FALSE(writePropertyList(path, larger, &error));
        EXPECT_EQ(error.domain(), PropertyListErrorDomain);
        EXPECT_EQ(error.code(), 4);
        EXPECT_EQ(error.localizedDescription(),
                  QStringLiteral("Unable to write '%1': %2 (No space left on device)").arg(path, step));
        EXPECT_EQ(readPropertyList(path).toMap().value("a").toInt(), 1);
        EXPECT_EQ(QDir(disk.files).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{"prefs.plist"});
    }
    // Skipping waits until the loop is over, so the disk that is available is still tested.
    if (!skipped.isEmpty())
        GTEST_SKIP() << skipped.toStdString();
}

TEST(PropertyList, DescriptionIsTheOldStyleTextForm)
{
    // Dictionaries come out in key order, one entry a line and four spaces deeper at each level,
    // while arrays stay on one line. Text goes without quotes as long as it needs none, and the
    // empty string always has them.
    const struct {
        const char *name;
        QVariant value;
        QString text;
    } cases[] = {
        {"nested dictionary", QVariantMap{{"b", QVariantMap{{"inner", "x"}}}, {"a", 1}},
         "{\n    a = 1;\n    b = {\n        inner = x;\n    };\n}"},
        {"array", QVariantList{"one", 2, QVariantList{}}, "(one, 2, ())"},
        {"numbers", QVariantList{-7, 0.5, qint64(1) << 40}, "(-7, 0.5, 1099511627776)"},
        {"data", QByteArray::fromHex("0a1b"), "<0a1b>"},
        {"plain string", "/usr/bin/a_b$c.d:e-f", "/usr/bin/a_b$c.d:e-f"},
        {"string needing quotes", "two words \"quoted\" back\\slash\nline",
         "\"two words \\\"quoted\\\" back\\\\slash\\nline\""},
        {"empty string", "", "\"\""},
        {"key needing quotes", QVariantMap{{"a key", "v"}}, "{\n    \"a key\" = v;\n}"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(propertyListDescription(c.value), c.text) << c.name;
}

// What our own writer makes is read without libplist; each body here follows the writer's head,
// and libplist reads the same body under a head of another form, which only it takes.
TEST(PropertyList, WrittenXmlIsReadAsLibplistReadsIt)
{
    // The head is cut from real output, everything before the value, so the test follows the
    // writer if its head changes.
    const QByteArray written = propertyListToXml(true);
    const QByteArray head = written.left(written.indexOf("<true/>"));
    const QByteArray otherHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";
    const QByteArray deep = QByteArray("<array>").repeated(300) + QByteArray("</array>").repeated(300);
    // The boundaries are narrow. Integers of 18 digits always fit 64 bits and are taken, while 19
    // digits are left to libplist. In the data, "QQ==" is taken because Q is 010000 and its four
    // unused bits are zero; R is 010001, so "QR==" leaves a bit over.
    const struct {
        const char *name;
        QByteArray body;
        // Whether readWrittenXmlPropertyList has to take the body itself. False covers valid lists
        // the writer would put differently as well as broken ones, and both go on to libplist.
        bool quick;
    } cases[] = {
        {"a keychain's item",
         "<dict>\n\t<key>Items</key>\n\t<array>\n\t\t<dict>\n\t\t\t<key>Attributes</key>\n\t\t\t<dict>\n"
         "\t\t\t\t<key>account</key>\n\t\t\t\t<string>user0</string>\n\t\t\t</dict>\n"
         "\t\t\t<key>Data</key>\n\t\t\t<data>\n\t\t\tcHBwcHBwcHBwcHBw\n\t\t\t</data>\n\t\t</dict>\n"
         "\t</array>\n\t<key>Version</key>\n\t<integer>1</integer>\n</dict>",
         true},
        {"keys out of order, empty containers",
         "<dict><key>z</key><dict/><key>a</key><array/><key>m</key><dict></dict><key>b</key><array></array></"
         "dict>",
         true},
        {"texts",
         "<array><string>a&amp;b&lt;c&gt;d\"e'f\tg\nh\ri</string><string></string><string/>"
         "<string>Caf\xc3\xa9</string><string>\xef\xbb\xbfmark</string><string>cut \xc3</string>"
         "<string>\xff\xfe</string><string>   spaced   </string><string>\xf0\x9f\x98\x80</string>"
         "<string>\xc0\xaf</string><string>\xed\xa0\x80</string><string>\r\n</string>"
         "<string>a text longer than the thirty-two bytes that are shared</string></array>",
         true},
        // Short texts of one length, first and last byte share one slot of the reader's cache.
        {"texts sharing a slot",
         "<array><string>abc</string><string>axc</string><string>abc</string></array>", true},
        {"keys",
         "<dict><key> a\nb "
         "</key><true/><key></key><true/><key>\xef\xbb\xbf</key><false/><key>&lt;k&gt;</key><true/></dict>",
         true},
        {"data",
         "<array><data>\n\t</data><data></data><data>QQ==</data><data>QUI=</data>"
         "<data>\n\tQUJD\n\tREVG\n\t</data><data>AAEC/w==</data><data/></array>",
         true},
        {"integers",
         "<array><integer>0</integer><integer>-7</integer><integer>999999999999999999</integer>"
         "<integer>-999999999999999999</integer></array>",
         true},
        {"a text alone", "<string>x</string>", true},
        {"19 digits", "<integer>1234567890123456789</integer>", false},
        {"unsigned", "<integer>18446744073709551615</integer>", false},
        {"leading zero", "<integer>010</integer>", false},
        {"plus sign", "<integer>+5</integer>", false},
        {"minus zero", "<integer>-0</integer>", false},
        {"hexadecimal", "<integer>0x10</integer>", false},
        {"real", "<real>0.5</real>", false},
        {"date", "<date>2020-01-02T03:04:05Z</date>", false},
        {"other references", "<array><string>&quot;&apos;&#65;&#x42;</string></array>", false},
        {"an unknown reference", "<string>&bogus;</string>", false},
        {"a bare '>'", "<string>a>b</string>", false},
        {"a control character", "<string>a\x01b</string>", false},
        {"a key given twice", "<dict><key>a</key><true/><key>a</key><false/></dict>", false},
        {"bits left over", "<data>QR==</data>", false},
        {"padding inside", "<data>QQ==QQ==</data>", false},
        {"a group cut short", "<data>QUJ</data>", false},
        {"a carriage return in data", "<data>QUJD\r\n</data>", false},
        {"an empty key element", "<dict><key/><true/></dict>", false},
        {"CDATA", "<string><![CDATA[x]]></string>", false},
        {"a comment", "<array><!-- c --></array>", false},
        {"an attribute", "<string xml:space=\"preserve\">x</string>", false},
        {"a carriage return between elements", "<array>\r\n<true/></array>", false},
        {"a key in an array", "<array><key>a</key></array>", false},
        {"a key without a value", "<dict><key>a</key></dict>", false},
        {"300 nested arrays", deep, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray document = head + c.body + "\n</plist>\n";
        QVariant quick;
        EXPECT_EQ(readWrittenXmlPropertyList(document, &quick), c.quick);
        const QVariant byLibplist = propertyListFromData(otherHead + c.body + "\n</plist>\n");
        // The ordinary entry point, which has to give the same result whichever reader served it.
        const QVariant read = propertyListFromData(document);
        EXPECT_TRUE(identicalValues(read, byLibplist))
            << propertyListDescription(read).toStdString() << " against "
            << propertyListDescription(byLibplist).toStdString();
        // Two invalid results would count as identical above, so a body the quick reader takes
        // must also give a value.
        EXPECT_TRUE(read.isValid() || !c.quick);
    }
    // Around the value, white space alone.
    for (const QByteArray &tail : {QByteArray("</plist>x"), QByteArray("</array>\n</plist>"), QByteArray()}) {
        QVariant quick;
        EXPECT_FALSE(readWrittenXmlPropertyList(head + "<true/>\n" + tail, &quick)) << tail.constData();
    }
}
