#include "platform/PropertyList.h"

#include <QDir>
#include <QFile>
#include <QPoint>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace zuno;
using namespace zuno::platform;

namespace {

void expectSample(const QVariantMap &map)
{
    EXPECT_EQ(map.value("vrq_url").toString(), "https://vrq.example.test:8443/");
    EXPECT_EQ(map.value("allowInvalidCertificate").typeId(), QMetaType::Bool);
    EXPECT_TRUE(map.value("allowInvalidCertificate").toBool());
    EXPECT_EQ(map.value("OvaneBadgeNbr").toLongLong(), 3);
    EXPECT_EQ(map.value("Negative").toLongLong(), -7);
    EXPECT_DOUBLE_EQ(map.value("Ratio").toDouble(), 0.5);
    EXPECT_EQ(map.value("When").toDateTime().toUTC(), QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5), Qt::UTC));
    EXPECT_EQ(map.value("Blob").toByteArray(), QByteArray::fromHex("000102ff"));
    EXPECT_EQ(map.value("List").toList(), (QVariantList{"a", QString::fromUtf8("Caf\xc3\xa9")}));
}

} // namespace

TEST(PropertyList, ReadsXmlAndBinaryFixtures)
{
    for (const char *name : {"sample.xml.plist", "sample.binary.plist"}) {
        SCOPED_TRACE(name);
        ZUNOError error;
        const QVariant value = readPropertyList(QStringLiteral(ZUNO_FIXTURES "/") + name, &error);
        ASSERT_TRUE(value.isValid()) << error.localizedDescription().toStdString();
        expectSample(value.toMap());
    }
}

TEST(PropertyList, XmlRoundTripKeepsEveryType)
{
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
    EXPECT_FALSE(propertyListFromData(QByteArray(), &error).isValid());

    error = ZUNOError();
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
    EXPECT_TRUE(error.localizedDescription().contains("missing/x.plist"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"keep.plist"});
}

TEST(PropertyList, ReplaceKeepsTheFileMode)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("mode.plist");
    ASSERT_TRUE(writePropertyList(path, QVariantMap{{"a", 1}}));
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0600), 0);
    ASSERT_TRUE(writePropertyList(path, QVariantMap{{"a", 2}}));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}
