#include "support/ZUNOBasics.h"
#include "support/ZUNOFileHelpers.h"
#include "support/ZUNOManipulation.h"
#include "support/ZUNOPassword.h"
#include "support/ZUNOSearch.h"
#include "support/ZUNOUUID.h"
#include "support/ZUNOUrlHelpers.h"
#include "support/ZUNOXml.h"
#include "testing/TempRoot.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

using namespace zuno::support;

namespace {

std::string show(const QString &text)
{
    return text.isNull() ? "(null)" : ('"' + text.toStdString() + '"');
}

} // namespace

TEST(ZUNOManipulation, TrimsTheRightSetsAtTheRightEnds)
{
    const QString nbsp = QString(QChar(0x00A0));
    const QString ideographic = QString(QChar(0x3000));
    const QString lineSeparator = QString(QChar(0x2028));
    const struct {
        QString input, strip, trim;
    } cases[] = {
        {"  a b \t", "a b", "a b"},
        {"value\n", "value", "value\n"},
        {"\r\n x \r", "x", "\r\n x \r"},
        {nbsp + "x" + ideographic, "x", "x"},
        {lineSeparator + "x" + QChar(0x85), "x", lineSeparator + "x" + QChar(0x85)},
        {" \t ", "", ""},
        {"", "", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ZUNOManipulation::strip(c.input), c.strip) << show(c.input);
        EXPECT_EQ(ZUNOManipulation::trim(c.input), c.trim) << show(c.input);
        EXPECT_FALSE(ZUNOManipulation::trim(c.input).isNull()) << show(c.input);
    }
    EXPECT_TRUE(ZUNOManipulation::strip(QString()).isNull());
}

TEST(ZUNOManipulation, TrimsOneEndByCharacterSet)
{
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // a surrogate pair
    const struct {
        QString input, characters;
        bool leading;
        QString expected;
    } cases[] = {
        {"//a/b//", "/", true, "a/b//"},
        {"//a/b//", "/", false, "//a/b"},
        {"////", "/", true, ""},
        {"////", "/", false, ""},
        {"xyabcyx", "xy", false, "xyabc"},
        {emoji + "a" + emoji, emoji, true, "a" + emoji},
        {emoji + "a" + emoji, emoji, false, emoji + "a"},
        {"abc", QString(), true, "abc"},
        {"", "/", false, ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ZUNOManipulation::trimLeadingOrTrailingCharacters(c.input, c.characters, c.leading),
                  c.expected)
            << show(c.input) << " " << show(c.characters) << " leading=" << c.leading;
    }
    EXPECT_EQ(ZUNOManipulation::removeTrailingSlashes("/a/b///"), "/a/b");
    EXPECT_EQ(ZUNOManipulation::removeLeadingSlashes("///a/b/"), "a/b/");
    EXPECT_EQ(ZUNOManipulation::removeLeadingWhitespace("\n\t a \n"), "a \n");
    EXPECT_EQ(ZUNOManipulation::trimLeadingCharactersInSet("\n a", CharacterSet()), "\n a");
}

TEST(ZUNOSearch, EmptinessAndContainment)
{
    EXPECT_TRUE(ZUNOSearch::isEmpty(QString()));
    EXPECT_TRUE(ZUNOSearch::isEmpty(""));
    EXPECT_FALSE(ZUNOSearch::isEmpty(" "));
    EXPECT_TRUE(ZUNOSearch::isEmptyAfterTrim(" \t"));
    EXPECT_FALSE(ZUNOSearch::isEmptyAfterTrim(" \n"));
    EXPECT_TRUE(ZUNOSearch::isEmptyAfterStrip(" \n"));
    EXPECT_TRUE(ZUNOSearch::isEmptyAfterStrip(QString()));

    EXPECT_TRUE(ZUNOSearch::containsTheString("Hello World", "World"));
    EXPECT_FALSE(ZUNOSearch::containsTheString("Hello World", "world"));
    EXPECT_TRUE(ZUNOSearch::containsTheString("Hello World", "world", true));
    EXPECT_FALSE(ZUNOSearch::containsTheString("Hello", QString()));
    EXPECT_FALSE(ZUNOSearch::containsTheString("Hello", ""));
    EXPECT_TRUE(ZUNOSearch::containsStrings("a b c", {"a", "c"}));
    EXPECT_FALSE(ZUNOSearch::containsStrings("a b c", {"a", "C"}));
    EXPECT_TRUE(ZUNOSearch::containsStrings("a b c", {"a", "C"}, true));
    EXPECT_TRUE(ZUNOSearch::containsStrings("a b c", {}));
    EXPECT_TRUE(ZUNOBasics::containsCaseInsensitive("Hello", "hELL"));
    EXPECT_FALSE(ZUNOBasics::containsCaseInsensitive("Hello", QString()));

    EXPECT_TRUE(ZUNOSearch::matches("Version 10.9", "VERSION \\d+"));
    EXPECT_FALSE(ZUNOSearch::matches("abc", "("));
    EXPECT_FALSE(ZUNOSearch::matches("abc", QString()));

    EXPECT_TRUE(ZUNOSearch::hasAnyPrefix("com.zuno.x", {"org.", "com."}));
    EXPECT_FALSE(ZUNOSearch::hasAnyPrefix("com.zuno.x", {"", "Com."}));
    EXPECT_FALSE(ZUNOSearch::hasAnyPrefix("com.zuno.x", {}));
    EXPECT_TRUE(ZUNOSearch::foundInArray("b", {"a", "b"}));
    EXPECT_FALSE(ZUNOSearch::foundInArray("B", {"a", "b"}));
}

// Digits of any script count (U+0663 Arabic-Indic, U+1D7D8 beyond the first plane as a pair);
// a superscript two is no decimal digit.
TEST(ZUNOSearch, IsNumeric)
{
    const struct {
        QString text;
        bool numeric;
    } cases[] = {
        {"12", true},    {"-3", true},   {"1.5", true},   {".5", true},       {"7.", true},
        {"-", true},     {"-.5", true},  {" 42\t", true}, {"\u0663", true},   {"\U0001D7D8.5", true},
        {"", false},     {"   ", false}, {"+1", false},   {"1e3", false},     {"1.2.3", false},
        {"12\n", false}, {"abc", false}, {"1 2", false},  {QString(), false}, {".", false},
        {"-.", false},   {"--1", false}, {"1-", false},   {"\u00B2", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ZUNOSearch::isNumeric(c.text), c.numeric) << show(c.text);
}

TEST(ZUNOSearch, FindsValuesAndFields)
{
    const QString text = "<a>one</a><a>two</a>";
    const struct {
        QString self, start, end;
        qint32 index;
        QString expected;
    } values[] = {
        {text, "<a>", "</a>", 0, "one"},
        {text, "<a>", "</a>", 1, "two"},
        {text, "<a>", "</a>", 2, ""},
        {text, "<a>", "</a>", -1, ""},
        {text, "<b>", "</b>", 0, ""},
        {"x=1;x=2", "x=", ";", 1, "2"}, // no end marker: the rest of the text
        {"x=1", "x=", ";", 0, "1"},
    };
    for (const auto &c : values) {
        EXPECT_EQ(ZUNOSearch::findValueBetween(c.self, c.start, c.end, c.index), c.expected)
            << show(c.self) << " index " << c.index;
    }

    const struct {
        QString self;
        qint64 index;
        QString delimiter, expected;
    } fields[] = {
        {"a,b,c", 0, ",", "a"}, {"a,b,c", 2, ",", "c"},  {"a,b,c", 3, ",", ""},        {"a,b,c", -1, ",", ""},
        {"abc", 5, ",", "abc"}, {"abc", -1, ",", "abc"}, {"abc", 1, QString(), "abc"},
    };
    for (const auto &c : fields) {
        EXPECT_EQ(ZUNOSearch::findNthField(c.self, c.index, c.delimiter), c.expected)
            << show(c.self) << " index " << c.index;
    }
}

TEST(ZUNOBasics, BlankAndFirstNonBlank)
{
    EXPECT_EQ(ZUNOBasics::firstNonBlankOf("a", "b"), "a");
    EXPECT_EQ(ZUNOBasics::firstNonBlankOf("  ", "b"), "  ");
    EXPECT_EQ(ZUNOBasics::firstNonBlankOf("", "b"), "b");
    EXPECT_EQ(ZUNOBasics::firstNonBlankOf(QString(), ""), "");
    EXPECT_FALSE(ZUNOBasics::firstNonBlankOf(QString(), QString()).isNull());
    EXPECT_FALSE(ZUNOBasics::blankIfNil(QString()).isNull());
    EXPECT_EQ(ZUNOBasics::blankIfNil("x"), "x");
}

TEST(ZUNOPassword, EveryPasswordFollowsTheClassPattern)
{
    const QString classes[] = {"abcdefghijklmnopqrstuvwxyz", "BCDEFGHIJKLMNOPQRSTUVWXYZ", "1234567890",
                               "~@#&*()<>,.=;?|\\+"};
    QSet<QString> seen;
    for (int draw = 0; draw < 1000; ++draw) {
        const QString password = ZUNOPassword::securePassword();
        ASSERT_EQ(password.size(), 20) << password.toStdString();
        QSet<QChar> used[4];
        for (int i = 0; i < 20; ++i) {
            const QChar c = password.at(i);
            ASSERT_TRUE(classes[i % 4].contains(c)) << password.toStdString() << " position " << i;
            ASSERT_FALSE(used[i % 4].contains(c))
                << password.toStdString() << " repeats " << QString(c).toStdString();
            used[i % 4].insert(c);
        }
        seen.insert(password);
    }
    EXPECT_EQ(seen.size(), 1000);
    EXPECT_EQ(ZUNOPassword::characterArray("ab\xC3\xA9"),
              QStringList({"a", "b", QString::fromUtf8("\xC3\xA9")}));
}

TEST(ZUNOUUID, RandomUuidsAreUpperCaseAndDistinct)
{
    static const QRegularExpression form("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$");
    const QString a = ZUNOUUID::stringFromRandomUUID();
    EXPECT_TRUE(form.match(a).hasMatch()) << a.toStdString();
    EXPECT_NE(a, ZUNOUUID::stringFromRandomUUID());
}

TEST(ZUNOXml, EncodesAndDecodesTheFiveEntities)
{
    EXPECT_EQ(ZUNOXml::xmlEntityEncode("a<b & \"c\" 'd'>"), "a&lt;b &amp; &quot;c&quot; &apos;d&apos;&gt;");
    EXPECT_EQ(ZUNOXml::xmlEntityDecode("&lt;&amp;&gt;"), "<&>");
    for (const QString text : {"&amp;", "&lt;tag&gt;", "x & y < z", "&&quot;;", "plain", ""})
        EXPECT_EQ(ZUNOXml::xmlEntityDecode(ZUNOXml::xmlEntityEncode(text)), text) << show(text);
}

TEST(ZUNOUrlHelpers, EncodesForUrlsAndForms)
{
    EXPECT_EQ(ZUNOUrlHelpers::urlEncodedString("a b&c?d/e"), "a%20b%26c%3Fd/e");
    EXPECT_EQ(ZUNOUrlHelpers::urlEncodedString(QString::fromUtf8("\xC3\xA9%")), "%C3%A9%25");
    EXPECT_EQ(ZUNOUrlHelpers::encodeForURIParam("a!*'();:@&=+$,/?%#[]z-._~"),
              "a%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5Dz-._~");
    EXPECT_EQ(ZUNOUrlHelpers::percentEncodeFormData("50% off"), "50%25%20off");
    EXPECT_EQ(ZUNOUrlHelpers::percentEncodeFormData("a-b.c_d~e\r\n"), "a%2Db%2Ec%5Fd%7Ee%0D%0A");
    EXPECT_EQ(ZUNOUrlHelpers::percentEncodeFormData(QString::fromUtf8("\xC3\xA9")),
              QString::fromUtf8("\xC3\xA9"));
    EXPECT_EQ(ZUNOUrlHelpers::stringByAppendingUrlComponent("", "a b"), "/a%20b");
    EXPECT_EQ(ZUNOUrlHelpers::stringByAppendingUrlComponent("http://h/", "x"), "http://h/x");
    EXPECT_EQ(ZUNOUrlHelpers::stringByAppendingUrlComponentNoUrlEncode("http://h", "a b"), "http://h/a b");
}

TEST(ZUNOUrlHelpers, DecodesOnlyValidUtf8)
{
    const struct {
        QString input, expected;
    } cases[] = {
        {"a%20b", "a b"},
        {"%C3%A9t%C3%A9", QString::fromUtf8("\xC3\xA9t\xC3\xA9")},
        {"%EF%BB%BFx", QChar(0xFEFF) + QString("x")}, // a byte-order mark is kept
        {"plain+text", "plain+text"},
        {"%C3", QString()},       // cut sequence
        {"%C3x%A9", QString()},   // sequence split by a plain character
        {"%FF", QString()},       // never valid
        {"%ED%A0%80", QString()}, // a lone surrogate
        {"%zz", QString()},
        {"abc%", QString()},
    };
    for (const auto &c : cases) {
        const QString decoded = ZUNOUrlHelpers::urlDecodeString(c.input);
        EXPECT_EQ(decoded.isNull(), c.expected.isNull()) << show(c.input);
        EXPECT_EQ(decoded, c.expected) << show(c.input);
    }
}

TEST(ZUNOUrlHelpers, ParsesQueryParameters)
{
    const QVariantMap link = ZUNOUrlHelpers::parseParamsFromUrl("ovane://x?entity=policy&product=12");
    EXPECT_EQ(link, QVariantMap({{"entity", "policy"}, {"product", "12"}}));
    EXPECT_EQ(ZUNOUrlHelpers::parseParamsFromUrl("a=b=c"), QVariantMap({{"a", "b"}}));
    EXPECT_EQ(ZUNOUrlHelpers::parseParamsFromUrl("a=1&"), QVariantMap({{"a", "1"}, {"", ""}}));
    EXPECT_EQ(ZUNOUrlHelpers::parseParamsFromUrl("flag&a=x+y%21"),
              QVariantMap({{"flag", ""}, {"a", "x y!"}}));
    EXPECT_EQ(ZUNOUrlHelpers::parseParamsFromUrl("a=1&a=2"), QVariantMap({{"a", "2"}}));
    EXPECT_EQ(ZUNOUrlHelpers::parseParamsFromUrl("a=1&a=%FF&b=%41"), QVariantMap({{"b", "A"}}));
    EXPECT_EQ(ZUNOUrlHelpers::parseParamsFromUrl("k%20=v"), QVariantMap({{"k%20", "v"}}));
}

TEST(ZUNOUrlHelpers, BuildsTheServerUrlFromUserInput)
{
    const struct {
        QString typed;
        QString expected; // empty: no URL
    } cases[] = {
        {"vrq.example.com", "https://vrq.example.com:8443/"},
        {"vrq.example.com/", "https://vrq.example.com/"},
        {"vrq.example.com:9000", "https://vrq.example.com:9000/"},
        {"vrq.example.com/path", "https://vrq.example.com/path/"},
        {"https://vrq.example.com", "https://vrq.example.com/"},
        {"http://vrq.example.com:8080/", "http://vrq.example.com:8080/"},
        {"bad host", ""},
        {"vrq.example.com:port", ""},
    };
    for (const auto &c : cases) {
        const QUrl url = ZUNOUrlHelpers::vrqURLFromUserInput(c.typed);
        EXPECT_EQ(url.isValid() ? url.toString() : QString(), c.expected) << show(c.typed);
    }
    EXPECT_FALSE(ZUNOUrlHelpers::vrqURLFromUserInput(QString()).isValid());
}

TEST(ZUNOUrlHelpers, FileNameIsTheLastComponentBeforeTheQuery)
{
    EXPECT_EQ(ZUNOUrlHelpers::fileName("https://h/a/b/pkg.dmg?x=/y"), "pkg.dmg");
    EXPECT_EQ(ZUNOUrlHelpers::fileName("name"), "name");
    EXPECT_EQ(ZUNOUrlHelpers::fileName("a/"), "");
    const QString longName = QString(150, 'a') + QString(100, 'b');
    EXPECT_EQ(ZUNOUrlHelpers::fileName("/x/" + longName), longName.right(200));
}

TEST(ZUNOFileHelpers, AppendsUtf8AndCreatesTheFile)
{
    zuno::testing::ScopedTempRoot root;
    const QString path = root.path() + "/log.txt";
    EXPECT_TRUE(ZUNOFileHelpers::appendToFile("one\n", path));
    EXPECT_TRUE(ZUNOFileHelpers::appendToFile(QString::fromUtf8("\xC3\xA9\n"), path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("one\n\xC3\xA9\n"));
    EXPECT_FALSE(ZUNOFileHelpers::appendToFile("x", root.path() + "/missing/folder/file"));
}
