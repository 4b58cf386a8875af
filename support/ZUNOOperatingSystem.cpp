#include "support/ZUNOOperatingSystem.h"
#include "core/ZUNOStringHelpers.h"
#include "support/ZUNOManipulation.h"
#include "support/ZUNOSearch.h"

namespace zuno::support {

namespace {

// The integer at the start of a numeric part (ASCII digits, saturated at the 64-bit range);
// 0 for a part that is no number.
qint64 partValue(const QStringList &parts, int index)
{
    const QString part = parts.value(index, QStringLiteral("0"));
    qint64 value = 0;
    qsizetype position = 0;
    if (ZUNOSearch::isNumeric(part))
        core::ZUNOStringHelpers::scanInteger(part, position, &value, QLocale::c());
    return value;
}

} // namespace

ZUNOOperatingSystem::ZUNOOperatingSystem(const QString &versionString) : m_versionString(versionString)
{
    parseVersionString();
}

void ZUNOOperatingSystem::parseVersionString()
{
    const QStringList parts = m_versionString.split(QLatin1Char('.'));
    m_majorVersion = partValue(parts, 0);
    m_minorVersion = partValue(parts, 1);
    m_pointVersion = partValue(parts, 2);
    m_versionString = QStringLiteral("%1.%2.%3").arg(m_majorVersion).arg(m_minorVersion).arg(m_pointVersion);
}

bool ZUNOOperatingSystem::isLessThan(const ZUNOOperatingSystem &other) const
{
    if (m_majorVersion != other.m_majorVersion)
        return m_majorVersion < other.m_majorVersion;
    if (m_minorVersion != other.m_minorVersion)
        return m_minorVersion < other.m_minorVersion;
    return m_pointVersion < other.m_pointVersion;
}

bool ZUNOOperatingSystem::isLessThanOrEqualTo(const ZUNOOperatingSystem &other) const
{
    return isLessThan(other) || isEqualToZUNOOperatingSystem(other);
}

bool ZUNOOperatingSystem::isGreaterThan(const ZUNOOperatingSystem &other) const
{
    return !isLessThanOrEqualTo(other);
}

bool ZUNOOperatingSystem::isGreaterThanOrEqualTo(const ZUNOOperatingSystem &other) const
{
    return isGreaterThan(other) || isEqualToZUNOOperatingSystem(other);
}

bool ZUNOOperatingSystem::isLessThanVersionString(const QString &version) const
{
    return isLessThan(ZUNOOperatingSystem(version));
}

bool ZUNOOperatingSystem::isLessThanOrEqualToVersionString(const QString &version) const
{
    return isLessThanOrEqualTo(ZUNOOperatingSystem(version));
}

bool ZUNOOperatingSystem::isGreaterThanVersionString(const QString &version) const
{
    return isGreaterThan(ZUNOOperatingSystem(version));
}

bool ZUNOOperatingSystem::isGreaterThanOrEqualToVersionString(const QString &version) const
{
    return isGreaterThanOrEqualTo(ZUNOOperatingSystem(version));
}

bool ZUNOOperatingSystem::isEqualToZUNOOperatingSystem(const ZUNOOperatingSystem &other) const
{
    return m_versionString == other.m_versionString;
}

bool ZUNOOperatingSystem::isEqualToOsString(const QString &version) const
{
    return isEqualToZUNOOperatingSystem(ZUNOOperatingSystem(version));
}

QStringList ZUNOOperatingSystem::versionStringPartsFromWildCardString(const QString &pattern,
                                                                      const QString &wildCard)
{
    QStringList parts = pattern.split(QLatin1Char('.'));
    if (parts.size() < 2)
        return {wildCard, wildCard, wildCard};
    if (parts.size() == 2)
        parts << wildCard;
    if (parts.at(1) == wildCard && parts.at(2) != wildCard)
        return {wildCard, wildCard, wildCard};
    return parts;
}

bool ZUNOOperatingSystem::matchesVersionString(const QString &pattern, const QString &wildCard) const
{
    const QStringList parts = versionStringPartsFromWildCardString(pattern, wildCard);
    const qint64 numbers[] = {m_majorVersion, m_minorVersion, m_pointVersion};
    QStringList wanted;
    QStringList actual;
    for (int i = 0; i < 3; ++i) {
        const QString part = ZUNOManipulation::strip(parts.at(i));
        wanted << (i > 0 && part == wildCard ? QString::number(numbers[i]) : part);
        actual << QString::number(numbers[i]);
    }
    return wanted.join(QLatin1Char('.')) == actual.join(QLatin1Char('.'));
}

} // namespace zuno::support
