#include "core/ZUNOValidateIP.h"

#include "core/ZUNOString.h"

#include <QStringList>
#include <optional>

namespace zuno::core {

namespace {

using ZUNOStringHelpers::ComparisonResult;
using ZUNOStringHelpers::orderingOf;

std::optional<int> octet(const QString &part)
{
    if (!ZUNOString::isNumeric(part))
        return std::nullopt;
    const int value = ZUNOStringHelpers::intValue(part);
    if (value < 0 || value > 255)
        return std::nullopt;
    return value;
}

// The address's four octets as one 32-bit number.
std::optional<quint32> addressNumber(const QStringList &parts)
{
    if (parts.size() != 4)
        return std::nullopt;
    quint32 number = 0;
    for (const QString &part : parts) {
        const std::optional<int> value = octet(part);
        if (!value)
            return std::nullopt;
        number = (number << 8) | quint32(*value);
    }
    return number;
}

// The plain address of a text that passed isValid: the port dropped.
std::optional<quint32> plainAddress(const QString &address)
{
    return addressNumber(address.section(QLatin1Char(':'), 0, 0).split(QLatin1Char('.')));
}

// A range end: four octets, no port anywhere.
std::optional<quint32> rangeEnd(const QString &address)
{
    if (address.isNull() || address.contains(QLatin1Char(':')))
        return std::nullopt;
    return addressNumber(address.split(QLatin1Char('.')));
}

} // namespace

bool ZUNOValidateIP::isValid(const QString &address)
{
    if (address.isNull())
        return false;
    const QStringList parts = address.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (octet(parts[i]))
            continue;
        if (i < 3 || ZUNOString::isNumeric(parts[i]))
            return false; // not a whole number, or one out of range
        const QStringList pieces = parts[i].split(QLatin1Char(':'));
        // The port is not range-checked, only the octet before it.
        if (pieces.size() != 2 || !octet(pieces[0]) || !ZUNOString::isNumeric(pieces[1]))
            return false;
    }
    return true;
}

bool ZUNOValidateIP::isValidIpRangeFrom(const QString &start, const QString &end)
{
    const std::optional<quint32> from = rangeEnd(start);
    const std::optional<quint32> to = rangeEnd(end);
    // One a.b block, start not after end in address order.
    return from && to && (*from >> 16) == (*to >> 16) && *from <= *to;
}

bool ZUNOValidateIP::isIpAddress(const QString &address, const QString &start, const QString &end)
{
    if (!isValid(address) || !isValidIpRangeFrom(start, end))
        return false;
    const quint32 number = *plainAddress(address);
    return *rangeEnd(start) <= number && number <= *rangeEnd(end);
}

ComparisonResult ZUNOValidateIP::compare(const QString &first, const QString &second)
{
    const QStringList a = first.split(QLatin1Char('.'));
    const QStringList b = second.split(QLatin1Char('.'));
    for (qsizetype i = 0; i < qMin(a.size(), b.size()); ++i) {
        if (a[i].size() != b[i].size())
            return orderingOf(a[i].size() - b[i].size());
        if (const int byCharacter = QString::compare(a[i], b[i], Qt::CaseSensitive))
            return orderingOf(byCharacter);
    }
    return orderingOf(a.size() - b.size());
}

} // namespace zuno::core
