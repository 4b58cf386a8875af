#include "platform/DiskNaming.h"

#include "platform/Injectable.h"

namespace zuno::platform {

namespace {

const QString ClassicDiskPrefix = QStringLiteral("/dev/disk");

// The digits at the start of text from position at; empty when there are none.
QString digitsAt(const QString &text, qsizetype at)
{
    qsizetype end = at;
    while (end < text.size() && text.at(end).isDigit())
        ++end;
    return text.mid(at, end - at);
}

} // namespace

DiskNaming &DiskNaming::instance()
{
    return Injectable<DiskNaming, HostDiskNaming>::instance();
}

void DiskNaming::install(DiskNaming *naming)
{
    Injectable<DiskNaming, HostDiskNaming>::install(naming);
}

DiskNaming::PathKind ClassicDiskNaming::kindOf(const QString &volumePath) const
{
    if (volumePath.startsWith(QLatin1String("/Volumes")))
        return PathKind::MountPoint;
    if (volumePath.startsWith(ClassicDiskPrefix))
        return PathKind::Device;
    return PathKind::Invalid;
}

bool ClassicDiskNaming::isDevicePath(const QString &path) const
{
    return path.startsWith(ClassicDiskPrefix);
}

std::optional<DiskPartition> ClassicDiskNaming::splitPartition(const QString &devicePath) const
{
    if (!devicePath.startsWith(ClassicDiskPrefix))
        return std::nullopt;
    const QString disk = digitsAt(devicePath, ClassicDiskPrefix.size());
    if (disk.isEmpty())
        return std::nullopt;
    DiskPartition result{ClassicDiskPrefix + disk, QStringLiteral("/dev/rdisk%1").arg(disk), 1};
    const qsizetype slice = ClassicDiskPrefix.size() + disk.size();
    if (devicePath.mid(slice, 1) == QLatin1String("s")) {
        const QString number = digitsAt(devicePath, slice + 1);
        if (!number.isEmpty())
            result.number = number.toInt();
    }
    return result;
}

QString ClassicDiskNaming::mountPointOf(const QString &) const
{
    return QString();
}

} // namespace zuno::platform
