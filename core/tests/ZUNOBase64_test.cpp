#include "core/ZUNOBase64.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace zuno::core;

namespace {

QByteArray bytesOfLength(int length)
{
    QByteArray bytes;
    for (int i = 0; i < length; ++i)
        bytes.append(char(i * 37 + 11));
    return bytes;
}

} // namespace

TEST(ZUNOBase64, EncodesOneLineOrLinesOf64)
{
    const QByteArray short47 = bytesOfLength(47);
    const QString line = ZUNOBase64::encodeBase64WithNewlines(short47, false);
    EXPECT_EQ(line, QString::fromLatin1(short47.toBase64()));
    EXPECT_FALSE(line.contains(u'\n'));
    EXPECT_EQ(ZUNOBase64::encodeBase64WithNewlines(short47, true), line + u'\n');

    EXPECT_EQ(ZUNOBase64::encodeBase64WithNewlines(QByteArray("hello"), false), "aGVsbG8=");

    const QByteArray long100 = bytesOfLength(100);
    const QString wrapped = ZUNOBase64::encodeBase64WithNewlines(long100, true);
    const QStringList lines = wrapped.split(u'\n');
    ASSERT_EQ(lines.size(), 4); // 136 characters: 64 + 64 + 8, each ended by "\n"
    EXPECT_EQ(lines[0].size(), 64);
    EXPECT_EQ(lines[1].size(), 64);
    EXPECT_EQ(lines[2].size(), 8);
    EXPECT_EQ(lines[3], "");
    EXPECT_EQ(lines.join(QString()), QString::fromLatin1(long100.toBase64()));

    // Exactly one full line: one newline, no empty line after it.
    EXPECT_EQ(ZUNOBase64::encodeBase64WithNewlines(bytesOfLength(48), true).count(u'\n'), 1);
}

TEST(ZUNOBase64, EmptyDataEncodesToEmptyText)
{
    for (const bool withNewlines : {false, true}) {
        const QString encoded = ZUNOBase64::encodeBase64WithNewlines(QByteArray(), withNewlines);
        EXPECT_FALSE(encoded.isNull()) << withNewlines;
        EXPECT_EQ(encoded, "") << withNewlines;
    }
}

TEST(ZUNOBase64, DecodingUndoesEncodingInBothModes)
{
    for (const int length : {0, 1, 2, 3, 47, 48, 49, 1000}) {
        const QByteArray data = bytesOfLength(length);
        for (const bool withNewlines : {false, true}) {
            EXPECT_EQ(ZUNOBase64::decodeBase64(ZUNOBase64::encodeBase64WithNewlines(data, withNewlines),
                                               withNewlines),
                      data)
                << "length " << length << " newlines " << withNewlines;
        }
    }
}

TEST(ZUNOBase64, DecodingKeepsWhatItReadBeforeTheFirstUnreadableThing)
{
    struct Case {
        const char *text;
        bool withNewlines;
        QByteArray expected;
    };
    const Case cases[] = {
        {"QUJD", false, "ABC"},
        {"QUI=", false, "AB"},
        {"QQ==", false, "A"},
        {"QUJDRA==", false, "ABCD"},
        {"QUJD!UZH", false, "ABC"},   // a character outside the alphabet
        {"QUJDRA", false, "ABC"},     // an incomplete last group
        {"QQ==QUJD", false, "A"},     // nothing is read after the padding
        {"QQ=A", false, ""},          // a character after the padding inside a group
        {"====", false, ""},          // padding where data must be
        {"QUJD\nRUZH", false, "ABC"}, // one line only
        {"QUJD\nRUZH\n", true, "ABCEFG"},
        {"QUJD\r\nRUZH", true, "ABCEFG"},
        {"not base64!", false, ""},
        {"", true, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ZUNOBase64::decodeBase64(QString::fromLatin1(c.text), c.withNewlines), c.expected)
            << c.text;
}
