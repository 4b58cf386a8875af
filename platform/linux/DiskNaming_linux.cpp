#include "platform/DiskNaming.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace zuno::platform {

namespace {

const QString DevPrefix = QStringLiteral("/dev/");

// A mount table field with its octal escapes ("\040" for a blank) undone.
QString unescapeMountField(const QByteArray &field)
{
    QByteArray out;
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field.at(i) == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int value = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out.append(char(value));
                i += 3;
                continue;
            }
        }
        out.append(field.at(i));
    }
    return QString::fromUtf8(out);
}

} // namespace

HostDiskNaming::HostDiskNaming(const QString &sysfsRoot, const QString &mountTable)
    : m_sysfsRoot(sysfsRoot), m_mountTable(mountTable)
{
}

DiskNaming::PathKind HostDiskNaming::kindOf(const QString &volumePath) const
{
    if (!volumePath.startsWith(QLatin1Char('/')))
        return PathKind::Invalid;
    return isDevicePath(volumePath) ? PathKind::Device : PathKind::MountPoint;
}

bool HostDiskNaming::isDevicePath(const QString &path) const
{
    return path.startsWith(DevPrefix) || (path.startsWith(QLatin1Char('/')) && QFileInfo(path).isFile());
}

std::optional<DiskPartition> HostDiskNaming::splitPartition(const QString &devicePath) const
{
    if (!devicePath.startsWith(DevPrefix)) {
        if (!isDevicePath(devicePath))
            return std::nullopt;
        return DiskPartition{devicePath, devicePath, 1};
    }
    const QString name = devicePath.mid(DevPrefix.size());
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
        return std::nullopt;
    const QString entry = m_sysfsRoot + QStringLiteral("/class/block/") + name;
    const QFileInfo info(entry);
    if (!info.exists())
        return std::nullopt;
    QFile partition(entry + QStringLiteral("/partition"));
    if (!partition.open(QIODevice::ReadOnly))
        return DiskPartition{devicePath, devicePath, 1};
    bool ok = false;
    const int number = partition.readAll().trimmed().toInt(&ok);
    // The entry is a link into the device tree, where a partition sits inside its disk.
    const QString disk = DevPrefix + QFileInfo(info.canonicalFilePath()).dir().dirName();
    if (!ok || number < 1)
        return std::nullopt;
    return DiskPartition{disk, disk, number};
}

QString HostDiskNaming::mountPointOf(const QString &device) const
{
    QFile table(m_mountTable);
    if (!table.open(QIODevice::ReadOnly))
        return QString();
    // id parent major:minor root mount-point options [optional fields] - type source options
    for (const QByteArray &line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        const qsizetype separator = fields.indexOf("-");
        if (fields.size() < 5 || separator < 0 || separator + 2 >= fields.size())
            continue;
        if (unescapeMountField(fields.at(separator + 2)) == device)
            return unescapeMountField(fields.at(4));
    }
    return QString();
}

} // namespace zuno::platform
