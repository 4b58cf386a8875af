/*
 * Reads integers and truth values from the front of a text and narrows numbers to smaller ranges
 * without overflow. scanInteger does the digit work; integerValue runs it with the C locale, and
 * intValue clamps that result to 32 bits. boolValue walks the text by itself and shares only the
 * skipping of white space. No state is kept between calls.
 */
#include "platform/StringValues.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zuno::platform::StringValues {

namespace {

// Advances position past the first of the given signs found there; answers whether one was.
bool skipIntegerSign(const QString &text, qsizetype &position, std::initializer_list<QString> signs)
{
    for (const QString &sign : signs) {
        // An empty sign would match at every position and make an unsigned number count as signed.
        if (!sign.isEmpty() && QStringView(text).sliced(position).startsWith(sign)) {
            position += sign.size();
            return true;
        }
    }
    return false;
}

// The value of c as a decimal digit: ASCII or the locale's own digits; -1 otherwise.
int decimalDigitValue(QChar c, QChar localeZero)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= localeZero && c.unicode() <= localeZero.unicode() + 9)
        return c.unicode() - localeZero.unicode();
    return -1;
}

qsizetype afterWhiteSpaceAndNewlines(const QString &text, qsizetype position)
{
    while (position < text.size() && isWhiteSpaceOrNewline(text.at(position)))
        ++position;
    return position;
}

} // namespace

bool isWhiteSpace(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

bool isWhiteSpaceOrNewline(QChar c)
{
    return isWhiteSpace(c) || isNewline(c);
}

bool scanInteger(const QString &text, qsizetype &position, qint64 *value, const QLocale &locale)
{
    // A position outside the text moves to its nearest end, because sliced() needs one within it.
    qsizetype at = afterWhiteSpaceAndNewlines(text, std::clamp<qsizetype>(position, 0, text.size()));
    // A plus is tried only when no minus was found, so at most one sign is taken: "-+5" fails at
    // the plus.
    const bool negative = skipIntegerSign(text, at, {QStringLiteral("-"), locale.negativeSign()});
    if (!negative)
        skipIntegerSign(text, at, {QStringLiteral("+"), locale.positiveSign()});

    const QString zero = locale.zeroDigit();
    // A zero digit of two UTF-16 units cannot be compared with one QChar; only ASCII digits count
    // then.
    const QChar localeZero = zero.size() == 1 ? zero.at(0) : QChar(u'0');
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    // Negative numbers are built downwards, since the minimum has no positive counterpart. The
    // limit is tested before multiplying: at 922337203685477580 a further digit 8 exceeds (kMax -
    // 8) / 10 = 922337203685477579, so the number becomes kMax.
    qint64 number = 0;
    const qsizetype digitsStart = at;
    for (int digit; at < text.size() && (digit = decimalDigitValue(text.at(at), localeZero)) >= 0; ++at) {
        // Excess digits are read past; the value stays at the limit.
        if (!negative)
            number = number > (kMax - digit) / 10 ? kMax : number * 10 + digit;
        else
            number = number < (kMin + digit) / 10 ? kMin : number * 10 - digit;
    }
    if (at == digitsStart)
        return false;
    position = at;
    if (value)
        *value = number;
    return true;
}

qint64 integerValue(const QString &text)
{
    qsizetype position = 0;
    qint64 value = 0;
    // A failed scan leaves value at 0, so its answer needs no check.
    scanInteger(text, position, &value, QLocale::c());
    return value;
}

int clampToInt(qint64 value)
{
    return int(std::clamp<qint64>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

qint64 clampToInt64(double value)
{
    // 2^63 is the first double beyond the range; every double below it converts.
    constexpr double kLimit = 9223372036854775808.0;
    // NaN compares false with both limits and would otherwise reach the conversion.
    if (std::isnan(value))
        return 0;
    if (value >= kLimit)
        return std::numeric_limits<qint64>::max();
    if (value <= -kLimit)
        return std::numeric_limits<qint64>::min();
    return qint64(value);
}

int intValue(const QString &text)
{
    return clampToInt(integerValue(text));
}

bool boolValue(const QString &text)
{
    qsizetype at = afterWhiteSpaceAndNewlines(text, 0);
    if (at < text.size() && (text.at(at) == u'+' || text.at(at) == u'-'))
        ++at;
    // "0010" stops at the 1 and is true; "-0" runs to the end and is false.
    while (at < text.size() && text.at(at) == u'0')
        ++at;
    if (at == text.size())
        return false;
    const QChar c = text.at(at);
    return c == u'Y' || c == u'y' || c == u'T' || c == u't' || (c >= u'1' && c <= u'9');
}

} // namespace zuno::platform::StringValues
