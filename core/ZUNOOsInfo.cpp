#include "core/ZUNOOsInfo.h"

#include "core/ZUNOString.h"
#include "core/ZUNOStringHelpers.h"
#include "platform/SystemVersion.h"
#include "platform/Trace.h"
#include "platform/Volumes.h"

#include <QStringList>

namespace zuno::core {

namespace {

// The version query's answer for a question it cannot answer.
constexpr long kUndefinedSelectorError = -5551;

// The first line after the first occurrence of label, trimmed; the first line of the whole
// output when the label is missing; null when there is no output.
QString swVersValue(const QString &output, const QString &label)
{
    if (output.isNull())
        return QString();
    const QString afterLabel = ZUNOString::findNthField(1, label, output);
    return ZUNOString::trim(ZUNOString::findNthField(0, QStringLiteral("\n"), afterLabel));
}

// What the version query answers: 'sysv' in binary-coded decimal (a part above 9 shows as
// 9) and 'sys1' to 'sys3' in whole numbers. There is no such query here: the answers are
// worked out from the version that sw_vers reports.
struct VersionAnswers {
    quint32 sysv = 0;
    uint sys1 = 0, sys2 = 0, sys3 = 0;
};

bool askVersion(VersionAnswers &answers)
{
    const QString version = swVersValue(ZUNOOsInfo::getOsInfoRawData(), QStringLiteral("ProductVersion:"));
    const QStringList parts = version.split(QLatin1Char('.'));
    uint numbers[3] = {0, 0, 0};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        bool ok = false;
        const uint number = parts[i].toUInt(&ok);
        if (!ok || i >= 3)
            return false;
        numbers[i] = number;
    }
    answers.sys1 = numbers[0];
    answers.sys2 = numbers[1];
    answers.sys3 = numbers[2];
    const auto digit = [](uint number) { return quint32(qMin(number, 9u)); };
    answers.sysv = (digit(numbers[0] / 10) << 12) | (digit(numbers[0] % 10) << 8) | (digit(numbers[1]) << 4) |
                   digit(numbers[2]);
    return true;
}

void store(uint *out, uint value)
{
    if (out)
        *out = value;
}

} // namespace

void ZUNOOsInfo::update()
{
    const QString output = getOsInfoRawData();
    m_osName = swVersValue(output, QStringLiteral("ProductName:"));
    m_osVersion = swVersValue(output, QStringLiteral("ProductVersion:"));
    m_osBuild = swVersValue(output, QStringLiteral("BuildVersion:"));
}

QString ZUNOOsInfo::getOsInfoRawData()
{
    return ZUNOStringHelpers::trimming(platform::swVersOutput(), ZUNOStringHelpers::isWhiteSpaceOrNewline);
}

void ZUNOOsInfo::systemVersionFromBcd(quint32 bcd, uint *major, uint *minor, uint *bugFix)
{
    store(major, 10 * ((bcd >> 12) & 0xF) + ((bcd >> 8) & 0xF));
    store(minor, (bcd >> 4) & 0xF);
    store(bugFix, bcd & 0xF);
}

void ZUNOOsInfo::getSystemVersionMajor(uint *major, uint *minor, uint *bugFix)
{
    VersionAnswers answers;
    if (!askVersion(answers)) {
        ZUNO_TRACE_ERROR(QStringLiteral("Unable to obtain system version: %1").arg(kUndefinedSelectorError));
        store(major, 10);
        store(minor, 0);
        store(bugFix, 0);
        return;
    }
    if (answers.sysv < 0x1040) {
        systemVersionFromBcd(answers.sysv, major, minor, bugFix);
        return;
    }
    store(major, answers.sys1);
    store(minor, answers.sys2);
    store(bugFix, answers.sys3);
}

bool ZUNOOsInfo::isVersion(const QString &version, const QString &atLeast)
{
    const QStringList parts = version.split(QLatin1Char('.'));
    const QStringList minimum = atLeast.split(QLatin1Char('.'));
    for (qsizetype i = 0; i < qMax(parts.size(), minimum.size()); ++i) {
        const qint64 have = i < parts.size() ? ZUNOStringHelpers::intValue(parts[i]) : 0;
        const qint64 need = i < minimum.size() ? ZUNOStringHelpers::intValue(minimum[i]) : 0;
        if (have != need)
            return have > need;
    }
    return true;
}

QVariantMap ZUNOOsInfo::fileSystemAttributesForPath(const QString &path, ZUNOError *error)
{
    if (!m_fileSystemAttributes.isEmpty())
        return m_fileSystemAttributes;
    const auto capacity = platform::volumeCapacity(path, error);
    if (!capacity) {
        if (error)
            ZUNO_TRACE_ERROR(QStringLiteral("Unable to load file system attributes: %1")
                                 .arg(error->localizedDescription()));
        return QVariantMap();
    }
    m_fileSystemAttributes = {
        {NSFileSystemSize, capacity->sizeBytes},
        {NSFileSystemFreeSize, capacity->freeBytes},
        {NSFileSystemNodes, capacity->fileSlots},
        {NSFileSystemFreeNodes, capacity->freeFileSlots},
    };
    return m_fileSystemAttributes;
}

quint64 ZUNOOsInfo::fileSystemSize()
{
    return fileSystemAttributesForPath(QStringLiteral("/")).value(NSFileSystemSize).toULongLong();
}

quint64 ZUNOOsInfo::fileSystemFreeSize()
{
    return fileSystemAttributesForPath(QStringLiteral("/")).value(NSFileSystemFreeSize).toULongLong();
}

} // namespace zuno::core
