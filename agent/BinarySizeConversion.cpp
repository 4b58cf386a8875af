#include "agent/BinarySizeConversion.h"

#include "support/ZUNOManipulation.h"

#include <QLocale>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace zuno::agent::BinarySizeConversion {
namespace {

double baseOf(BinaryDataType dataType)
{
    return dataType == BinaryDataFrequency ? 1000.0 : 1024.0;
}

double factorOf(BinarySizeType sizeType, double base)
{
    if (sizeType < BinarySizeKilo || sizeType > BinarySizePeta)
        return 1.0;
    return std::pow(base, sizeType);
}

// The leading number of a run of digits and points, as far as it reads ("1.2.3" is 1.2), with
// a point for the decimal separator whatever the process's locale is; 0 when none reads. Out
// of range it is what strtod answers: infinity for a number too large, 0 for one too small.
double readDouble(const QByteArray &text)
{
    double value = 0.0;
    const char *end = text.constData() + text.size();
    const auto [stop, error] = std::from_chars(text.constData(), end, value, std::chars_format::fixed);
    if (error == std::errc::result_out_of_range) {
        const char *point = std::find(text.constData(), stop, '.');
        const bool large = std::any_of(text.constData(), point, [](char c) { return c != '0'; });
        return large ? std::numeric_limits<double>::infinity() : 0.0;
    }
    return error == std::errc() ? value : 0.0;
}

bool isNumberCharacter(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.');
}

// Rounded to hundredths, then to tenths, both half to even; answers tenths.
qint64 roundedTenths(double value)
{
    const auto hundredths = static_cast<qint64>(std::nearbyint(value * 100.0));
    const qint64 magnitude = hundredths < 0 ? -hundredths : hundredths;
    qint64 tenths = magnitude / 10;
    const qint64 rest = magnitude % 10;
    if (rest > 5 || (rest == 5 && tenths % 2 == 1))
        ++tenths;
    return hundredths < 0 ? -tenths : tenths;
}

QString formatNumber(double value)
{
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    // From 2^53 on every double is whole: nothing to round, and its hundredths may lie beyond
    // the 64-bit range. Infinities and NaN are written as they are.
    if (!(std::fabs(value) < 0x1p53))
        return locale.toString(value, 'f', 0);
    const qint64 tenths = roundedTenths(value);
    const int digits = tenths % 10 == 0 ? 0 : 1;
    return locale.toString(static_cast<double>(tenths) / 10.0, 'f', digits);
}

} // namespace

double convertValueToAbsolute(double value, BinarySizeType sizeType, BinaryDataType dataType)
{
    return value * factorOf(sizeType, baseOf(dataType));
}

double convertValueFromAbsolute(double value, BinarySizeType sizeType, BinaryDataType dataType)
{
    return value / factorOf(sizeType, baseOf(dataType));
}

double convertValue(double value, BinarySizeType from, BinarySizeType to, BinaryDataType dataType)
{
    const double absolute = convertValueToAbsolute(value, from, dataType);
    if (to == BinarySizeNone)
        return absolute;
    return convertValueFromAbsolute(absolute, to, dataType);
}

double convertValue(double value, BinarySizeType from, BinarySizeType to)
{
    return convertValue(value, from, to, BinaryDataBytes);
}

BinarySizeType optimalSizeTypeForValue(double value, BinarySizeType sizeType)
{
    const double absolute = convertValueToAbsolute(value, sizeType, BinaryDataBytes);
    if (absolute < 0)
        return BinarySizeNone;
    for (BinarySizeType type = BinarySizeNone; type <= BinarySizePeta; ++type) {
        if (absolute < std::pow(1024.0, type + 1))
            return type;
    }
    return BinarySizeNone;
}

BinarySizeType binarySizeTypeOfString(const QString &unit)
{
    const QString text = support::ZUNOManipulation::trim(unit.toLower());
    if (text.isEmpty())
        return BinarySizeNone;
    static const QString prefixes = QStringLiteral("kmgtp");
    return static_cast<BinarySizeType>(prefixes.indexOf(text.at(0)) + 1);
}

NumericRange rangeOfNumericString(const QString &text)
{
    NumericRange range;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isNumberCharacter(text.at(i))) {
            if (range.found())
                break;
            continue;
        }
        if (!range.found())
            range.location = i;
        ++range.length;
    }
    return range;
}

double convertString(const QString &text, BinarySizeType to, BinaryDataType dataType)
{
    const NumericRange range = rangeOfNumericString(text);
    if (!range.found())
        return 0.0;
    const double number = readDouble(text.mid(range.location, range.length).toLatin1());
    const BinarySizeType unit = binarySizeTypeOfString(text.mid(range.location + range.length));
    return convertValue(number, unit, to, dataType);
}

double convertString(const QString &text, BinarySizeType to)
{
    return convertString(text, to, BinaryDataBytes);
}

QString stringForSizeType(BinarySizeType sizeType, BinaryDataType dataType)
{
    static const QStringList prefixes = {QString(),           QStringLiteral("K"), QStringLiteral("M"),
                                         QStringLiteral("G"), QStringLiteral("T"), QStringLiteral("P")};
    const QString prefix = prefixes.value(sizeType);
    QString kind;
    if (dataType == BinaryDataFrequency)
        kind = QStringLiteral("Hz");
    else if (dataType == BinaryDataBytes)
        kind = prefix.isEmpty() ? QStringLiteral("bytes") : QStringLiteral("B");
    return prefix + kind;
}

QString convertValueToString(double value, BinarySizeType sizeType, BinarySizeType to,
                             BinaryDataType dataType)
{
    const double converted = convertValue(value, sizeType, to, dataType);
    return formatNumber(converted) + QLatin1Char(' ') + stringForSizeType(to, dataType);
}

} // namespace zuno::agent::BinarySizeConversion
