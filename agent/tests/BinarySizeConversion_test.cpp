/*
 * Pins the conversions between size texts, numbers and units: finding the number and unit in a
 * text, scaling between units, choosing the best unit and writing a value for a locale. Bytes and
 * plain quantities scale by 1024 per unit, frequencies by 1000. Most checks are tables run through
 * one assertion, which streams the row's input so that a failure can be traced to its row. Reading
 * must not depend on the process locale, while writing follows the user's.
 */
#include "agent/BinarySizeConversion.h"
#include "agent/tests/ScopedLocale.h"
#include "testing/QtPrinters.h"

#include <clocale>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace zuno::agent;
namespace Size = zuno::agent::BinarySizeConversion;

TEST(BinarySizeConversion, ReadsQuantitiesFromText)
{
    // 1.5 GB is 1.5 * 1024 = 1536 MB, but 2.4 GHz is 2.4 * 1000 = 2400 MHz. A number without a
    // unit counts as single bytes, so 12 becomes 12 / 1024² MB. "1.2.3" is read up to its second
    // point, and a text without digits gives 0.
    const struct {
        const char *text;
        BinarySizeType to;
        BinaryDataType dataType;
        double expected;
    } cases[] = {
        {"1.5 GB", BinarySizeMega, BinaryDataBytes, 1536.0},
        {"512 KB", BinarySizeMega, BinaryDataBytes, 0.5},
        {"no digits here", BinarySizeMega, BinaryDataBytes, 0.0},
        {"", BinarySizeMega, BinaryDataBytes, 0.0},
        {"12", BinarySizeMega, BinaryDataBytes, 12.0 / (1024.0 * 1024.0)},
        {"3 Mb", BinarySizeMega, BinaryDataBytes, 3.0},
        {"3 MiB", BinarySizeMega, BinaryDataBytes, 3.0},
        {"1.2.3 MB", BinarySizeMega, BinaryDataBytes, 1.2},
        {"size: 2 TB", BinarySizeGiga, BinaryDataBytes, 2048.0},
        {"2.4 GHz", BinarySizeMega, BinaryDataFrequency, 2400.0},
        {"1 KHz", BinarySizeNone, BinaryDataFrequency, 1000.0},
        {"1 K", BinarySizeNone, BinaryDataPlain, 1024.0},
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(Size::convertString(QString::fromUtf8(c.text), c.to, c.dataType), c.expected)
            << c.text;
    // Without a data type the factor is 1024.
    EXPECT_DOUBLE_EQ(Size::convertString(QStringLiteral("1.5 GB"), BinarySizeMega), 1536.0);
    // Beyond the range of a double: infinity for a number too large, 0 for one too small.
    EXPECT_EQ(Size::convertString(QString(400, QLatin1Char('9')) + " KB", BinarySizeNone),
              std::numeric_limits<double>::infinity());
    // The text stands for about 1e-401, far below the smallest double, so the factor of 1024
    // cannot bring it back from 0.
    EXPECT_EQ(Size::convertString("0." + QString(400, QLatin1Char('0')) + "1 KB", BinarySizeNone), 0.0);
}

TEST(BinarySizeConversion, ReadsNumbersInTheCLocaleWhateverTheProcessLocale)
{
    const char *previous = std::setlocale(LC_NUMERIC, nullptr);
    // The string that setlocale returns may be overwritten by a later call, so the name is copied
    // before the locale changes.
    const std::string saved = previous ? previous : "C";
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        GTEST_SKIP() << "no de_DE.UTF-8 locale on this host";
    // German writes the decimal point as a comma. A parser that followed the process locale would
    // stop at the point, read 1 and return 1024.
    const double read = Size::convertString(QStringLiteral("1.5 GB"), BinarySizeMega);
    // Restored before the assertion, so that a failure is reported, and later tests run, under the
    // earlier locale.
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_DOUBLE_EQ(read, 1536.0);
}

TEST(BinarySizeConversion, UnitsRangesAndBestUnit)
{
    // Spaces around the unit and its letter case do not matter.
    EXPECT_EQ(Size::binarySizeTypeOfString(QStringLiteral(" gb ")), BinarySizeGiga);
    EXPECT_EQ(Size::binarySizeTypeOfString(QStringLiteral("GHz")), BinarySizeGiga);
    EXPECT_EQ(Size::binarySizeTypeOfString(QStringLiteral("Pb")), BinarySizePeta);
    EXPECT_EQ(Size::binarySizeTypeOfString(QStringLiteral("bytes")), BinarySizeNone);
    EXPECT_EQ(Size::binarySizeTypeOfString(QStringLiteral("")), BinarySizeNone);
    EXPECT_EQ(Size::binarySizeTypeOfString(QString()), BinarySizeNone);

    // The range covers "12.5", four characters from index 2; the later 3 is not part of it.
    const NumericRange range = Size::rangeOfNumericString(QStringLiteral("ab12.5cd3"));
    EXPECT_EQ(range.location, 2);
    EXPECT_EQ(range.length, 4);
    EXPECT_FALSE(Size::rangeOfNumericString(QStringLiteral("none")).found());

    // The unit goes up once the value reaches 1024, so 1536 MB is best shown in GB. Zero and
    // negative values fall back to BinarySizeNone whatever unit they came in. So do values that
    // would need a unit above peta, such as 1024 PB, while 1023 PB still fits.
    const struct {
        double value;
        BinarySizeType sizeType;
        BinarySizeType expected;
    } best[] = {
        {1023, BinarySizeNone, BinarySizeNone},
        {1024, BinarySizeNone, BinarySizeKilo},
        {1536, BinarySizeMega, BinarySizeGiga},
        {0, BinarySizeMega, BinarySizeNone},
        {-5, BinarySizeMega, BinarySizeNone},
        {1023, BinarySizePeta, BinarySizePeta},
        {std::pow(1024.0, 6), BinarySizeNone, BinarySizeNone},
        {1024, BinarySizePeta, BinarySizeNone},
    };
    for (const auto &c : best)
        EXPECT_EQ(Size::optimalSizeTypeForValue(c.value, c.sizeType), c.expected)
            << c.value << " in " << c.sizeType;
}

TEST(BinarySizeConversion, UnitTextsAndConversions)
{
    EXPECT_EQ(Size::stringForSizeType(BinarySizeNone, BinaryDataBytes), "bytes");
    EXPECT_EQ(Size::stringForSizeType(BinarySizeKilo, BinaryDataBytes), "KB");
    EXPECT_EQ(Size::stringForSizeType(BinarySizeMega, BinaryDataFrequency), "MHz");
    EXPECT_EQ(Size::stringForSizeType(BinarySizeKilo, BinaryDataPlain), "K");
    EXPECT_EQ(Size::stringForSizeType(BinarySizeNone, BinaryDataPlain), "");
    // 9 gets the same text as BinarySizeNone, and the 7 passed to convertValue below leaves the
    // value unscaled.
    EXPECT_EQ(Size::stringForSizeType(9, BinaryDataBytes), "bytes");

    EXPECT_DOUBLE_EQ(Size::convertValue(1, BinarySizeGiga, BinarySizeKilo, BinaryDataFrequency), 1e6);
    EXPECT_DOUBLE_EQ(Size::convertValue(1, BinarySizeGiga, BinarySizeNone), 1024.0 * 1024 * 1024);
    EXPECT_DOUBLE_EQ(Size::convertValue(5, 7, BinarySizeNone), 5.0);
    // A frequency is converted in base 1000, but its best unit is judged in base 1024.
    EXPECT_EQ(Size::optimalSizeTypeForValue(1000, BinarySizeKilo), BinarySizeKilo);
    EXPECT_EQ(Size::optimalSizeTypeForValue(1023, BinarySizeNone), BinarySizeNone);
}

TEST(BinarySizeConversion, WritesInTheUsersLocale)
{
    // Values are rounded to hundredths, then to tenths: 1.25 is 12.5 tenths and goes to the even
    // 12, 1.35 is 13.5 tenths and goes to 14, and 1.96 ends as 2 with no decimals. Digits are not
    // grouped in either locale. The space before the unit stays even when the unit text is empty,
    // hence the trailing blanks.
    const struct {
        const char *locale;
        double value;
        BinarySizeType from;
        BinarySizeType to;
        BinaryDataType dataType;
        const char *expected;
    } cases[] = {
        {"en_US", 1536, BinarySizeMega, BinarySizeGiga, BinaryDataBytes, "1.5 GB"},
        {"de_DE", 1536, BinarySizeMega, BinarySizeGiga, BinaryDataBytes, "1,5 GB"},
        {"en_US", 2400, BinarySizeMega, BinarySizeGiga, BinaryDataFrequency, "2.4 GHz"},
        {"en_US", 0, BinarySizeNone, BinarySizeNone, BinaryDataBytes, "0 bytes"},
        {"en_US", 500, BinarySizeMega, BinarySizeMega, BinaryDataBytes, "500 MB"},
        {"en_US", 1234567, BinarySizeNone, BinarySizeNone, BinaryDataPlain, "1234567 "},
        {"de_DE", 1234567, BinarySizeKilo, BinarySizeKilo, BinaryDataBytes, "1234567 KB"},
        // Ties go to the even digit; the hundredths step comes first.
        {"en_US", 1.25, BinarySizeNone, BinarySizeNone, BinaryDataPlain, "1.2 "},
        {"en_US", 1.35, BinarySizeNone, BinarySizeNone, BinaryDataPlain, "1.4 "},
        {"en_US", 1.96, BinarySizeNone, BinarySizeNone, BinaryDataPlain, "2 "},
        {"en_US", -1.5, BinarySizeNone, BinarySizeNone, BinaryDataPlain, "-1.5 "},
        // Sizes beyond the 64-bit range of hundredths are written whole.
        {"en_US", 1e22, BinarySizeNone, BinarySizeNone, BinaryDataPlain, "10000000000000000000000 "},
        {"de_DE", -1e20, BinarySizeMega, BinarySizeMega, BinaryDataBytes, "-100000000000000000000 MB"},
        {"en_US", HUGE_VAL, BinarySizeNone, BinarySizeNone, BinaryDataBytes, "inf bytes"},
    };
    for (const auto &c : cases) {
        // Lives for one pass of the loop, so each row is written under its own locale.
        zuno::agent::testkit::ScopedLocale locale(c.locale);
        EXPECT_EQ(Size::convertValueToString(c.value, c.from, c.to, c.dataType),
                  QString::fromUtf8(c.expected))
            << c.value << " under " << c.locale;
    }
}
