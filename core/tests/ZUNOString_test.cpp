#include "core/ZUNOString.h"
#include "platform/PathMap.h"
#include "testing/TempRoot.h"

#include <QDir>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <climits>

using namespace zuno::core;
using namespace zuno::core::ZUNOStringHelpers;

namespace {

// Null models "no value": a case that expects null (nullptr) fails on "", and the reverse.
::testing::AssertionResult sameText(const QString &actual, const char *expected)
{
    if (!expected && actual.isNull())
        return ::testing::AssertionSuccess();
    if (!expected)
        return ::testing::AssertionFailure() << "expected null, got \"" << actual.toStdString() << "\"";
    if (actual.isNull())
        return ::testing::AssertionFailure() << "expected \"" << expected << "\", got null";
    if (actual != QString::fromUtf8(expected))
        return ::testing::AssertionFailure()
               << "expected \"" << expected << "\", got \"" << actual.toStdString() << "\"";
    return ::testing::AssertionSuccess();
}

// The argument of a case: nullptr stands for null.
QString textOf(const char *text)
{
    return text ? QString::fromUtf8(text) : QString();
}

struct TextCase {
    const char *input;
    const char *expected;
};

// Checks a one-argument operation against a table of cases.
void expectEach(std::initializer_list<TextCase> cases, QString (*operation)(const QString &))
{
    for (const TextCase &c : cases)
        EXPECT_TRUE(sameText(operation(textOf(c.input)), c.expected)) << (c.input ? c.input : "null");
}

} // namespace

TEST(ZUNOString, BlankIfNilAndFirstNonBlankOf)
{
    EXPECT_TRUE(sameText(ZUNOString::blankIfNil(QString()), ""));
    EXPECT_TRUE(sameText(ZUNOString::blankIfNil("x"), "x"));

    struct Case {
        const char *first;
        const char *second;
        const char *expected;
    };
    const Case cases[] = {
        {"a", "b", "a"}, {"", "b", "b"}, {nullptr, "b", "b"}, {"", nullptr, ""}, {nullptr, nullptr, ""},
    };
    for (const Case &c : cases)
        EXPECT_TRUE(sameText(ZUNOString::firstNonBlankOf(textOf(c.first), textOf(c.second)), c.expected))
            << (c.first ? c.first : "null") << " / " << (c.second ? c.second : "null");
}

TEST(ZUNOString, TrimRemovesWhiteSpaceAndNewlinesAtBothEnds)
{
    expectEach(
        {
            {"\n  a b \t\n", "a b"},
            {"\u00A0x\u2028\r", "x"},
            {" \t\n ", ""},
            {"", ""},
            {nullptr, nullptr},
        },
        ZUNOString::trim);
}

TEST(ZUNOString, RemoveWhiteSpaceCollapsesSpacesAndTabsButKeepsNewlines)
{
    expectEach(
        {
            {"  a \t b  ", "a b"},
            {"a\nb", "a\nb"},
            {" a\u00A0\u00A0b", "a b"},
            {" \t ", ""},
            {"", ""},
            {nullptr, nullptr},
        },
        ZUNOString::removeWhiteSpace);
}

TEST(ZUNOString, ComponentsSeparatedByNewLineUnifiesLineBreaks)
{
    EXPECT_EQ(ZUNOString::componentsSeparatedByNewLine("a\r\nb\rc\nd"), QStringList({"a", "b", "c", "d"}));
    EXPECT_EQ(ZUNOString::componentsSeparatedByNewLine("a\r\n"), QStringList({"a", ""}));
    EXPECT_EQ(ZUNOString::componentsSeparatedByNewLine("\r\r\n"), QStringList({"", "", ""}));
    EXPECT_EQ(ZUNOString::componentsSeparatedByNewLine(""), QStringList({""}));
    EXPECT_TRUE(ZUNOString::componentsSeparatedByNewLine(QString()).isEmpty());
}

TEST(ZUNOString, ReplaceAndMultiStringReplace)
{
    struct Case {
        const char *target;
        const char *replacement;
        const char *text;
        const char *expected;
    };
    const Case cases[] = {
        {"a", "x", "banana", "bxnxnx"}, {"an", "", "banana", "ba"},
        {"", "x", "abc", "abc"}, // an empty target occurs nowhere
        {nullptr, "x", "abc", "abc"},   {"a", nullptr, "abc", "abc"},
        {"a", "x", nullptr, nullptr},
    };
    for (const Case &c : cases)
        EXPECT_TRUE(sameText(ZUNOString::replace(textOf(c.target), textOf(c.replacement), textOf(c.text)),
                             c.expected))
            << c.text << " " << (c.target ? c.target : "null");

    EXPECT_EQ(ZUNOString::multiStringReplace("a", {"a", "b", "b", "c"}), "c");
    EXPECT_EQ(ZUNOString::multiStringReplace("ab", {"a", "x", "b"}), "xb"); // odd last element ignored
    EXPECT_EQ(ZUNOString::multiStringReplace("ab", {"a"}), "ab");
    EXPECT_TRUE(ZUNOString::multiStringReplace(QString(), {"a", "b"}).isNull());
}

TEST(ZUNOString, CountDelimitersCountsNonOverlappingOccurrences)
{
    struct Case {
        const char *delimiter;
        const char *text;
        qsizetype expected;
    };
    const Case cases[] = {
        {"aa", "aaaa", 2}, {"aa", "aaa", 1},    {":", "a:b::c", 3}, {"x", "abc", 0},
        {"", "abc", 0},    {nullptr, "abc", 0}, {"a", nullptr, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ZUNOString::countDelimiters(textOf(c.delimiter), textOf(c.text)), c.expected)
            << (c.delimiter ? c.delimiter : "null") << " in " << (c.text ? c.text : "null");
}

TEST(ZUNOString, FindNthField)
{
    struct Case {
        qint64 n;
        const char *delimiter;
        const char *text;
        const char *expected;
    };
    const Case cases[] = {
        {0, ":", "a:b:c", "a"},
        {2, ":", "a:b:c", "c"},
        {3, ":", "a:b:c", ""}, // as many as there are fields
        {1, ":", "a::b", ""},
        {-1, ":", "a:b", ""},
        {5, "x", "a:b", "a:b"}, // the delimiter does not occur: the whole text for any n
        {-1, "x", "a:b", "a:b"},
        {1, "", "a:b", "a:b"},
        {1, nullptr, "a:b", "a:b"},
        {1, ":", nullptr, nullptr},
        {1, " = ", "key = value", "value"},
    };
    for (const Case &c : cases)
        EXPECT_TRUE(sameText(ZUNOString::findNthField(c.n, textOf(c.delimiter), textOf(c.text)), c.expected))
            << "n=" << c.n << " in " << (c.text ? c.text : "null");
}

TEST(ZUNOString, ExtractDataFromBetweenDelimiters)
{
    struct Case {
        const char *text;
        const char *start;
        int skip;
        const char *end;
        bool trim;
        const char *expected;
    };
    const Case cases[] = {
        {"a<b>c<d>e", "<", 0, ">", false, "b"},
        {"a<b>c<d>e", "<", 1, ">", false, "d"},
        {"a<b>c<d>e", "<", 2, ">", false, ""},
        {"a<b<c", "<", 0, ">", false, nullptr},   // no end delimiter anywhere
        {"a>b", "<", 0, ">", false, nullptr},     // no start delimiter anywhere
        {"x>y<b c<d", "<", 0, ">", false, "b c"}, // no end delimiter in the piece: the whole piece
        {"ProductVersion:\t14.2\n", "ProductVersion:", 0, "\n", true, "14.2"},
        {"ProductVersion:\t14.2\n", "ProductVersion:", 0, "\n", false, "\t14.2"},
        {nullptr, "<", 0, ">", false, nullptr},
        {"a<b>", "", 0, ">", false, nullptr},
    };
    for (const Case &c : cases)
        EXPECT_TRUE(sameText(
            ZUNOString::extractDataFrom(textOf(c.text), textOf(c.start), c.skip, textOf(c.end), c.trim),
            c.expected))
            << (c.text ? c.text : "null") << " skip " << c.skip;
}

TEST(ZUNOString, IsNumericAcceptsOneWholeInteger)
{
    struct Case {
        const char *text;
        bool expected;
    };
    const Case cases[] = {
        {" 42", true},    {"-7", true},
        {"+7", true},     {"\n\t42", true},
        {"0", true},      {"99999999999999999999999", true}, // too large still scans as an integer
        {"42 ", false},   {"4.2", false},
        {"", false},      {nullptr, false},
        {"-", false},     {"- 7", false},
        {"42a", false},   {"0x1F", false},
        {"1,000", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ZUNOString::isNumeric(textOf(c.text)), c.expected) << (c.text ? c.text : "null");
}

TEST(ZUNOString, FormatByteCountForDisplay)
{
    struct Case {
        qint64 count;
        unsigned int precision;
        const char *expected;
    };
    const Case cases[] = {
        {1536, 1, "1.5 KB"},
        {1024, 1, "1024.0 B"}, // every bound is exclusive
        {1048576, 1, "1024.0 KB"},
        {1073741824, 2, "1024.00 MB"},
        {1073741825, 1, "1024.0 MB"}, // in single precision this count equals 2^30
        {5368709120, 1, "5.0 GB"},
        {1280, 1, "1.2 KB"}, // an exact half rounds to even, as printf does
        {1025, 0, "1 KB"},
        {0, 0, "0 B"},
        {-2048, 1, "-2048.0 B"},
    };
    for (const Case &c : cases)
        EXPECT_TRUE(sameText(ZUNOString::formatByteCountForDisplay(c.count, c.precision), c.expected))
            << c.count << " precision " << c.precision;

    const QString wide = ZUNOString::formatByteCountForDisplay(1536, 200);
    EXPECT_EQ(wide, "1.5" + QString(199, u'0') + " KB");
}

TEST(ZUNOString, CapitalizeFirstChar)
{
    expectEach(
        {
            {"abc", "Abc"},
            {"Abc", "Abc"},
            {"éa", "Éa"},
            {"ßa", "SSa"},
            {"1a", "1a"},
            {"ǅx", "ǅx"}, // a title-case letter is already capital
            {"\U00010428x", "\U00010400x"},
            {"", ""},
            {nullptr, nullptr},
        },
        ZUNOString::capitalizeFirstChar);
}

TEST(ZUNOString, ComparePath)
{
    struct Case {
        const char *path;
        const char *other;
        Qt::CaseSensitivity options;
        ComparisonResult expected;
    };
    const Case cases[] = {
        {"/Users/A/", "/users/a", Qt::CaseInsensitive, OrderedSame},
        {"", "/", Qt::CaseInsensitive, OrderedAscending},
        {"/", "", Qt::CaseInsensitive, OrderedDescending},
        {"", "", Qt::CaseInsensitive, OrderedSame},
        {nullptr, "", Qt::CaseInsensitive, OrderedSame},
        {"/", "/", Qt::CaseInsensitive, OrderedSame},
        {"/a", "/b", Qt::CaseInsensitive, OrderedAscending},
        {"/b/", "/a", Qt::CaseInsensitive, OrderedDescending},
        {"/a//", "/a", Qt::CaseInsensitive, OrderedDescending}, // only one slash is dropped
        {"/Users/A", "/users/a", Qt::CaseSensitive, OrderedAscending},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ZUNOString::comparePath(textOf(c.path), textOf(c.other), c.options), c.expected)
            << (c.path ? c.path : "null") << " vs " << c.other;
    EXPECT_EQ(ZUNOString::comparePath("/Users/A/", "/users/a"), OrderedSame);
}

TEST(ZUNOString, DirectorySlashWithAFlag)
{
    struct Case {
        const char *path;
        bool isDirectory;
        const char *expected;
    };
    const Case cases[] = {
        {"/tmp", true, "/tmp/"},
        {"/tmp/", false, "/tmp"},
        {"/tmp/", true, "/tmp/"},
        {"/tmp", false, "/tmp"},
        {"/tmp//", false, "/tmp/"},
        {"/", false, ""},
        {"", true, ""},
        {"", false, ""},
        {nullptr, true, nullptr},
    };
    for (const Case &c : cases)
        EXPECT_TRUE(sameText(ZUNOString::directorySlash(textOf(c.path), c.isDirectory), c.expected))
            << (c.path ? c.path : "null") << " " << c.isDirectory;
}

class ZUNOStringOnDisk : public zuno::testing::TempRootTest {};

TEST_F(ZUNOStringOnDisk, DirectorySlashAsksTheFileSystem)
{
    const QString folder = root.makePath("folder");
    QDir().mkpath(folder);
    const QString file = root.writeFile("file", "x");

    EXPECT_EQ(ZUNOString::directorySlash(folder), folder + "/");
    EXPECT_EQ(ZUNOString::directorySlash(folder + "/"), folder + "/");
    EXPECT_EQ(ZUNOString::directorySlash(file + "/"), file);
    EXPECT_EQ(ZUNOString::directorySlash(root.path() + "/missing/"), root.path() + "/missing");
    EXPECT_TRUE(sameText(ZUNOString::directorySlash(QString("")), ""));

    // A fixed macOS path is looked up where the path map puts it.
    QDir().mkpath(zuno::platform::mapPath("/Library/Preferences/ZUNO"));
    EXPECT_EQ(ZUNOString::directorySlash("/Library/Preferences/ZUNO"), "/Library/Preferences/ZUNO/");
}

TEST(ZUNOString, UrlEncodeEscapesAllButUnreservedCharacters)
{
    struct Case {
        const char *text;
        qint64 encoding;
        const char *expected;
    };
    const Case cases[] = {
        {"a b", UTF8StringEncoding, "a%20b"},
        {"!*'();:@&=+$,/?%#[]\\<>", UTF8StringEncoding,
         "%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D%5C%3C%3E"},
        {"\"^`{|}\n", UTF8StringEncoding, "%22%5E%60%7B%7C%7D%0A"},
        {"-._~azAZ09", ASCIIStringEncoding, "-._~azAZ09"},
        {"é", UTF8StringEncoding, "%C3%A9"},
        {"é", ISOLatin1StringEncoding, "%E9"},
        {"é", MacOSRomanStringEncoding, "%8E"},
        {"€", WindowsCP1252StringEncoding, "%80"},
        {"€™", MacOSRomanStringEncoding, "%DB%AA"},
        {"™", WindowsCP1252StringEncoding, "%99"},
        {"", UTF8StringEncoding, ""},
        {nullptr, UTF8StringEncoding, nullptr},
    };
    for (const Case &c : cases)
        EXPECT_TRUE(sameText(ZUNOString::urlEncode(textOf(c.text), c.encoding), c.expected))
            << (c.text ? c.text : "null") << " in " << c.encoding;
}

TEST(ZUNOString, UrlEncodeFailureTracesAndAnswersEmpty)
{
    struct Case {
        QString text;
        qint64 encoding;
    };
    const Case cases[] = {
        {QStringLiteral("é"), ASCIIStringEncoding},
        {QStringLiteral("€"), ISOLatin1StringEncoding},
        {QString(QChar(0x81)), WindowsCP1252StringEncoding}, // a byte with no character
        {QStringLiteral("ą"), MacOSRomanStringEncoding},
        {QString(QChar(0xD800)), UTF8StringEncoding}, // a lone surrogate
        {QStringLiteral("x"), 999},                   // an unknown encoding
    };
    for (const Case &c : cases) {
        ::testing::internal::CaptureStderr();
        EXPECT_TRUE(sameText(ZUNOString::urlEncode(c.text, c.encoding), "")) << c.encoding;
        const std::string trace = ::testing::internal::GetCapturedStderr();
        // The trace is written as UTF-8, a lone surrogate as a replacement character.
        const QString expected =
            QString::fromUtf8(QStringLiteral(" --> Unable to encode %1 using encoding type %2")
                                  .arg(c.text)
                                  .arg(c.encoding)
                                  .toUtf8());
        EXPECT_TRUE(QString::fromStdString(trace).contains(expected)) << trace;
        EXPECT_EQ(trace.rfind("[ERROR] urlEncode (line:", 0), 0u) << trace;
    }
}

TEST(ZUNOString, UrlDecodeLeavesEscapesInPlace)
{
    EXPECT_EQ(ZUNOString::urlDecode("a%20b"), "a%20b");
    EXPECT_TRUE(ZUNOString::urlDecode(QString()).isNull());
}

TEST(ZUNOString, RegexEscape)
{
    expectEach(
        {
            {"a\\(b", "a\\\\\\(b"},
            {"()[]{}\"$?*+^;", "\\(\\)\\[\\]\\{\\}\\\"\\$\\?\\*\\+\\^\\;"},
            {"a.b|c", "a.b|c"},
            {"", ""},
            {nullptr, nullptr},
        },
        ZUNOString::regexEscape);
}

TEST(ZUNOString, XmlEntities)
{
    expectEach(
        {
            {"a&b<c>\"d'", "a&amp;b&lt;c&gt;&quot;d&apos;"},
            {"&lt;", "&amp;lt;"},
            {"", ""},
            {nullptr, nullptr},
        },
        ZUNOString::xmlEntityEncode);

    expectEach(
        {
            {"a&amp;b&lt;c&gt;&quot;d&apos;", "a&b<c>\"d'"},
            {"&amp;lt;", "&lt;"}, // "&amp;" goes last, so no entity is made twice
            {"&amp;amp;", "&amp;"},
            {"&unknown;", "&unknown;"},
            {nullptr, nullptr},
        },
        ZUNOString::xmlEntityDecode);
}

TEST(ZUNOString, AsBundleIdentifier)
{
    expectEach(
        {
            {"Café Tools-2", "CafeTools-2"},
            {"My App", "MyApp"},
            {"com.zuno/Über!_x", "com.zunoUberx"},
            {"Ωmega", "mega"},
            {"\u0301", ""},
            {"", ""},
            {nullptr, nullptr},
        },
        ZUNOString::asBundleIdentifier);
}

TEST(ZUNOString, Base64OfText)
{
    EXPECT_TRUE(sameText(ZUNOString::encodeBase64("héllo"), "aMOpbGxv"));
    EXPECT_TRUE(sameText(ZUNOString::encodeBase64(""), ""));
    EXPECT_TRUE(ZUNOString::encodeBase64(QString()).isNull());
    for (const char16_t surrogate : {u'\xD800', u'\xDC00'}) // not valid UTF-16
        EXPECT_TRUE(ZUNOString::encodeBase64("a" + QString(QChar(surrogate))).isNull()) << int(surrogate);

    const QString long70(70, u'é');
    EXPECT_FALSE(ZUNOString::encodeBase64(long70).contains(u'\n'));
    EXPECT_EQ(ZUNOString::decodeBase64(ZUNOString::encodeBase64(long70)), long70);

    expectEach(
        {
            {"aMOpbGxv", "héllo"},
            {"YQBi", "a"}, // up to the first zero byte
            {"", ""},
            {"aGk=!", nullptr},  // outside the alphabet
            {"aGk=\n", nullptr}, // no line breaks expected
            {"aMOp bGxv", nullptr},
            {"/w==", nullptr}, // 0xFF is not UTF-8
            {"ww==", nullptr}, // a sequence cut off
            {nullptr, nullptr},
        },
        ZUNOString::decodeBase64);
    EXPECT_EQ(ZUNOString::decodeBase64("77u/YQ=="), QChar(0xFEFF) + QStringLiteral("a")); // the mark is kept
}

TEST(ZUNOString, SubstitutionRoundTripsThePrintableCharacters)
{
    QString printable;
    for (char16_t c = 0x20; c <= 0x7E; ++c)
        printable.append(QChar(c));

    const QString coded = ZUNOString::encrypt(printable);
    ASSERT_EQ(coded.size(), 95 * 3);
    const QRegularExpression code(QStringLiteral("^%[0-9A-F]{2}$"));
    QSet<QString> codes;
    for (qsizetype at = 0; at < coded.size(); at += 3) {
        const QString one = coded.sliced(at, 3);
        EXPECT_TRUE(code.match(one).hasMatch()) << one.toStdString();
        codes.insert(one);
    }
    EXPECT_EQ(codes.size(), 95);
    EXPECT_EQ(ZUNOString::decrypt(coded), printable);
}

TEST(ZUNOString, SubstitutionKeepsWhatItDoesNotList)
{
    const QString codedA = ZUNOString::encrypt("a");
    EXPECT_EQ(ZUNOString::encrypt("aé"), codedA + "é");
    EXPECT_EQ(ZUNOString::decrypt("%ZZ"), "%ZZ");
    EXPECT_EQ(ZUNOString::decrypt(codedA + "%Z"), "a"); // an incomplete last code is dropped
    EXPECT_TRUE(sameText(ZUNOString::encrypt(""), ""));
    EXPECT_TRUE(ZUNOString::encrypt(QString()).isNull());
    EXPECT_TRUE(ZUNOString::decrypt(QString()).isNull());

    EXPECT_EQ(ZUNOString::translateString("abca", {"a", "b"}, {"1", "2"}), "12c1");
    EXPECT_EQ(ZUNOString::translateString("aabbx", {"aa", "bb"}, {"1", "2"}), "12");
    EXPECT_EQ(ZUNOString::translateString("abc", {}, {}), "abc");
}

TEST(ZUNOString, StringByAppendingUrlComponent)
{
    struct Case {
        const char *text;
        const char *component;
        const char *expected;
    };
    const Case cases[] = {
        {"https://h/a", "b", "https://h/a/b"},
        {"https://h/a/", "b", "https://h/a/b"},
        {"https://h/a", "/b", "https://h/a//b"},
        {"https://h/a", "b c", "https://h/a/b c"}, // not escaped
        {"", "b", "/b"},
        {nullptr, "b", nullptr},
    };
    for (const Case &c : cases)
        EXPECT_TRUE(
            sameText(ZUNO::stringByAppendingUrlComponent(textOf(c.text), textOf(c.component)), c.expected))
            << (c.text ? c.text : "null");
}

TEST(ZUNOStringHelpers, CharacterSets)
{
    for (const char16_t c : {u' ', u'\t', u'\u00A0', u'\u2003', u'\u3000'})
        EXPECT_TRUE(isWhiteSpace(QChar(c)) && !isNewline(QChar(c))) << int(c);
    for (const char16_t c : {u'\n', u'\v', u'\f', u'\r', u'\u0085', u'\u2028', u'\u2029'})
        EXPECT_TRUE(isNewline(QChar(c)) && !isWhiteSpace(QChar(c))) << int(c);
    for (const char16_t c : {u'a', u'\0', u'\u200B'})
        EXPECT_FALSE(isWhiteSpaceOrNewline(QChar(c))) << int(c);
    EXPECT_TRUE(sameText(trimming(" \ta\t ", isWhiteSpace), "a"));
    EXPECT_TRUE(sameText(trimming("\na\n", isWhiteSpace), "\na\n"));
}

TEST(ZUNOStringHelpers, IntValueAndBoolValue)
{
    struct IntCase {
        const char *text;
        int expected;
    };
    const IntCase intCases[] = {
        {"42", 42},
        {"  -7x", -7},
        {"\n12", 12},
        {"+5", 5},
        {"abc", 0},
        {"", 0},
        {nullptr, 0},
        {"4.9", 4},
        {"99999999999", INT_MAX},
        {"-99999999999", INT_MIN},
    };
    for (const IntCase &c : intCases)
        EXPECT_EQ(intValue(textOf(c.text)), c.expected) << (c.text ? c.text : "null");

    struct BoolCase {
        const char *text;
        bool expected;
    };
    const BoolCase boolCases[] = {
        {"YES", true},  {"yes", true}, {"true", true},   {"T", true},    {" 1", true}, {"007", true},
        {"-1", true},   {"9x", true},  {"NO", false},    {"no", false},  {"0", false}, {"000", false},
        {"0x1", false}, {"", false},   {nullptr, false}, {"+-1", false},
    };
    for (const BoolCase &c : boolCases)
        EXPECT_EQ(boolValue(textOf(c.text)), c.expected) << (c.text ? c.text : "null");
}

TEST(ZUNOStringHelpers, DoubleValueReadsTheLeadingNumber)
{
    struct Case {
        const char *text;
        double expected;
    };
    const Case cases[] = {
        {"12.9", 12.9}, {"  -3.5x", -3.5}, {"\n.5", 0.5}, {"3.", 3.0}, {"1e3", 1000.0}, {"2E-1%", 0.2},
        {"+7", 7.0},    {"e5", 0.0},       {"abc", 0.0},  {"", 0.0},   {nullptr, 0.0},  {"1,5", 1.0},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(doubleValue(textOf(c.text)), c.expected) << (c.text ? c.text : "null");
}

TEST(ZUNOStringHelpers, ScanIntegerMovesPastTheDigitsOnly)
{
    qsizetype position = 0;
    qint64 value = 0;
    ASSERT_TRUE(scanInteger(" -12 34", position, &value, QLocale::c()));
    EXPECT_EQ(value, -12);
    EXPECT_EQ(position, 4);
    ASSERT_TRUE(scanInteger(" -12 34", position, &value, QLocale::c()));
    EXPECT_EQ(value, 34);
    EXPECT_EQ(position, 7);

    position = 0;
    EXPECT_FALSE(scanInteger("  x", position, &value, QLocale::c()));
    EXPECT_EQ(position, 0);

    position = 0;
    ASSERT_TRUE(scanInteger("-99999999999999999999 ", position, &value, QLocale::c()));
    EXPECT_EQ(value, std::numeric_limits<qint64>::min());
    EXPECT_EQ(position, 21);

    // The locale's own digits and signs.
    const QLocale arabic(QLocale::Arabic, QLocale::Egypt);
    position = 0;
    ASSERT_TRUE(scanInteger(arabic.toString(-42), position, &value, arabic));
    EXPECT_EQ(value, -42);
    position = 0;
    EXPECT_FALSE(scanInteger(arabic.toString(42), position, &value, QLocale::c()));
}

TEST(ZUNOStringHelpers, FoldingDiacriticsKeepsCase)
{
    EXPECT_EQ(foldingDiacritics("Crème Brûlée ÅÇ"), "Creme Brulee AC");
    EXPECT_EQ(foldingDiacritics("한"), "한"); // no marks: composed again as it was
    EXPECT_TRUE(foldingDiacritics(QString()).isNull());
}
