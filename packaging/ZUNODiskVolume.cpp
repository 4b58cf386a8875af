#include "packaging/ZUNODiskVolume.h"

#include "core/ZUNOErrors.h"
#include "packaging/ToolOutput.h"
#include "platform/DiskNaming.h"
#include "platform/Trace.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace zuno::packaging {

namespace {

const QString Diskutil = QStringLiteral("/usr/sbin/diskutil");
const QString Fdisk = QStringLiteral("/usr/sbin/fdisk");
const QString Dd = QStringLiteral("/bin/dd");
constexpr qint64 BootCodeSize = 446;

QStringList splitLines(const QString &text)
{
    static const QRegularExpression lineEnds(QStringLiteral("[\\n\\r\\x{2028}\\x{2029}]"));
    return text.split(lineEnds, Qt::SkipEmptyParts);
}

} // namespace

ZUNODiskVolume::ZUNODiskVolume(const QString &volumePath) : m_volumePath(volumePath) {}

QString ZUNODiskVolume::mountPoint()
{
    loadProperties();
    return m_mountPoint;
}

QString ZUNODiskVolume::devicePartitionPath()
{
    loadProperties();
    return m_devicePartitionPath;
}

int ZUNODiskVolume::devicePartitionNumber()
{
    loadProperties();
    return m_devicePartitionNumber;
}

QString ZUNODiskVolume::devicePath()
{
    loadProperties();
    return m_devicePath;
}

QString ZUNODiskVolume::rawDevicePath()
{
    loadProperties();
    return m_rawDevicePath;
}

void ZUNODiskVolume::loadProperties()
{
    if (m_devicePartitionNumber != -1)
        return;
    m_devicePartitionNumber = 1;
    const QVariantMap info = diskUtilInfo();
    const platform::DiskNaming &naming = platform::DiskNaming::instance();
    switch (naming.kindOf(m_volumePath)) {
    case platform::DiskNaming::PathKind::MountPoint:
        m_mountPoint = m_volumePath;
        m_devicePartitionPath = info.value(QStringLiteral("devicePartitionPath")).toString();
        break;
    case platform::DiskNaming::PathKind::Device:
        m_devicePartitionPath = m_volumePath;
        m_mountPoint = info.value(QStringLiteral("mountPoint")).toString();
        break;
    case platform::DiskNaming::PathKind::Invalid:
        ZUNO_TRACE_ERROR(QStringLiteral("Incorrect device volume name: %1").arg(m_volumePath));
        return;
    }
    const auto partition = naming.splitPartition(m_devicePartitionPath);
    if (!partition) {
        ZUNO_TRACE_ERROR(
            QStringLiteral("Volume device path in unexpected format: %1").arg(m_devicePartitionPath));
        return;
    }
    m_devicePath = partition->disk;
    m_rawDevicePath = partition->rawDisk;
    m_devicePartitionNumber = partition->number;
}

QVariantMap ZUNODiskVolume::diskUtilInfo()
{
    const QString output = runTool(Diskutil, {QStringLiteral("info"), m_volumePath});
    return output.isEmpty() ? QVariantMap() : parseDiskInfo(output);
}

QVariantMap ZUNODiskVolume::parseDiskInfo(const QString &text)
{
    const QStringList lines = splitLines(text);
    QVariantMap info;
    const auto take = [&](const QString &field, const QString &key) {
        const QString value = findStringField(field, lines);
        if (!value.isNull())
            info.insert(key, value);
    };
    take(QStringLiteral("Device Node"), QStringLiteral("devicePartitionPath"));
    take(QStringLiteral("Mount Point"), QStringLiteral("mountPoint"));
    take(QStringLiteral("File System"), QStringLiteral("fileSystem"));
    const QString totalSize = findStringField(QStringLiteral("Total Size"), lines);
    if (totalSize.isNull())
        return info;
    info.insert(QStringLiteral("totalSize"), totalSize.section(QLatin1Char('('), 0, 0).trimmed());
    // The exact count, as "21.5 GB" is no size in bytes.
    static const QRegularExpression bytes(QStringLiteral("\\((\\d+) Bytes\\)"));
    const QRegularExpressionMatch match = bytes.match(totalSize);
    if (match.hasMatch())
        info.insert(QStringLiteral("totalSizeBytes"), match.captured(1).toLongLong());
    return info;
}

QVariantMap ZUNODiskVolume::diskPartitionInfo()
{
    const int number = devicePartitionNumber();
    QVariantMap info = {{QStringLiteral("partitionNumber"), number},
                        {QStringLiteral("partitionDisk"), rawDevicePath()}};
    const QString output = runAdminTool(Fdisk, {QStringLiteral("-d"), rawDevicePath()});
    if (output.isEmpty())
        return info;
    const QStringList rows = splitLines(output);
    if (number < 1 || number > rows.size())
        return info;
    const QStringList fields = rows.at(number - 1).split(QLatin1Char(','));
    if (fields.size() < 3)
        return info;
    info.insert(QStringLiteral("partitionId"), fields.at(2));
    info.insert(QStringLiteral("partitionSize"), fields.at(1));
    return info;
}

bool ZUNODiskVolume::lastRunSucceeded(const std::function<bool()> &evidence)
{
    if (!gaveOutput(lastCommandOutput()))
        return false;
    // A run through the authorization reports no exit status, and a tool's complaint is
    // output too: only what the run left behind tells.
    if (lastRunMode() != AuthorizedRun)
        return lastError().isNull();
    if (evidence())
        return true;
    const QString said = lastCommandOutput().trimmed();
    ZUNOError error;
    core::ZUNOErrors::buildError(&error, 1101, core::ZUNOCoreTaskObjectKey,
                                 said.isEmpty() ? QStringLiteral("The tool did not do its work.") : said);
    setLastError(error);
    return false;
}

bool ZUNODiskVolume::copyMasterBootRecordToFile(const QString &path)
{
    runAdminTool(Dd, {QStringLiteral("if=%1").arg(devicePath()), QStringLiteral("of=%1").arg(path),
                      QStringLiteral("bs=446"), QStringLiteral("count=1")});
    return lastRunSucceeded([&] { return QFileInfo(path).size() == BootCodeSize; });
}

bool ZUNODiskVolume::mount()
{
    runAdminTool(Diskutil, {QStringLiteral("mount"), devicePartitionPath()});
    return lastRunSucceeded(
        [&] { return !platform::DiskNaming::instance().mountPointOf(devicePartitionPath()).isNull(); });
}

bool ZUNODiskVolume::unmount()
{
    runAdminTool(Diskutil, {QStringLiteral("unmount"), devicePartitionPath()});
    return lastRunSucceeded(
        [&] { return platform::DiskNaming::instance().mountPointOf(devicePartitionPath()).isNull(); });
}

} // namespace zuno::packaging
