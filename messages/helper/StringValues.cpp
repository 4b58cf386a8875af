#include "messages/helper/StringValues.h"

#include <algorithm>
#include <limits>

namespace zuno::helper::StringValues {

namespace {

// Where the text's value begins: after leading white space and newlines.
qsizetype firstSignificant(const QString &text)
{
    qsizetype at = 0;
    while (at < text.size() && text.at(at).isSpace())
        ++at;
    return at;
}

} // namespace

qint64 integerValue(const QString &text)
{
    qsizetype at = firstSignificant(text);
    bool negative = false;
    if (at < text.size() && (text.at(at) == QLatin1Char('-') || text.at(at) == QLatin1Char('+')))
        negative = text.at(at++) == QLatin1Char('-');
    const qint64 limit = negative ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    qint64 value = 0;
    for (; at < text.size() && text.at(at) >= QLatin1Char('0') && text.at(at) <= QLatin1Char('9'); ++at) {
        const int digit = text.at(at).unicode() - '0';
        // Accumulated towards the sign, so that the lowest value fits too.
        if (negative ? value < (limit + digit) / 10 : value > (limit - digit) / 10)
            return limit;
        value = value * 10 + (negative ? -digit : digit);
    }
    return value;
}

int clampToInt(qint64 value)
{
    return int(std::clamp<qint64>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

int intValue(const QString &text)
{
    return clampToInt(integerValue(text));
}

bool boolValue(const QString &text)
{
    qsizetype at = firstSignificant(text);
    if (at < text.size() && (text.at(at) == QLatin1Char('-') || text.at(at) == QLatin1Char('+')))
        ++at;
    while (at < text.size() && text.at(at) == QLatin1Char('0'))
        ++at;
    if (at == text.size())
        return false;
    const QChar first = text.at(at);
    return QStringLiteral("YyTt123456789").contains(first);
}

} // namespace zuno::helper::StringValues
