#include "platform/FileSystem.h"
#include "platform/Volumes.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>

namespace zuno::platform {

namespace {

// The folders below which the desktop and administrators mount volumes.
const QStringList &volumeRoots()
{
    static const QStringList roots = {QStringLiteral("/media/"), QStringLiteral("/run/media/"),
                                      QStringLiteral("/mnt/")};
    return roots;
}

// Undoes the kernel's octal escapes ("\040" for a space) in a path field.
QString unescaped(const QByteArray &field)
{
    QByteArray plain;
    plain.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field.at(i) == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int value = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok && value < 256) {
                plain += char(value);
                i += 3;
                continue;
            }
        }
        plain += field.at(i);
    }
    return QFile::decodeName(plain);
}

std::optional<MountEntry> parseLine(const QByteArray &line)
{
    const QList<QByteArray> fields = line.split(' ');
    const qsizetype separator = fields.indexOf("-");
    if (fields.size() < 7 || separator < 6 || separator + 2 >= fields.size())
        return std::nullopt;
    const QList<QByteArray> numbers = fields.at(2).split(':');
    bool majorOk = false, minorOk = false;
    const uint major = numbers.value(0).toUInt(&majorOk);
    const uint minor = numbers.value(1).toUInt(&minorOk);
    if (numbers.size() != 2 || !majorOk || !minorOk)
        return std::nullopt;
    return MountEntry{unescaped(fields.at(4)),
                      unescaped(fields.at(separator + 2)),
                      unescaped(fields.at(separator + 1)),
                      quint64(makedev(major, minor)),
                      fields.at(0).toInt(),
                      fields.at(5).split(',').contains("noexec"),
                      unescaped(fields.at(3))};
}

// The entry of the file system that files with device number device belong to; the one
// mounted at preferredPoint when there are several (bind mounts), else the latest.
std::optional<MountEntry> mountOfDevice(quint64 device, const QString &preferredPoint)
{
    std::optional<MountEntry> found;
    for (const MountEntry &entry : mountTable()) {
        if (entry.device != device)
            continue;
        found = entry;
        if (entry.mountPoint == preferredPoint)
            break;
    }
    return found;
}

bool isRemovableDevice(quint64 device)
{
    if (major(device) == 0)
        return false;
    const QString node = QStringLiteral("/sys/dev/block/%1:%2").arg(major(device)).arg(minor(device));
    QString disk = QFileInfo(node).canonicalFilePath();
    if (disk.isEmpty())
        return false;
    // A partition's flag is its disk's, one folder up.
    if (QFileInfo::exists(disk + QStringLiteral("/partition")))
        disk = QFileInfo(disk).path();
    QFile flag(disk + QStringLiteral("/removable"));
    return flag.open(QIODevice::ReadOnly) && flag.readAll().trimmed() == "1";
}

// The mount points of the entries that wanted() accepts, each once, in mount order.
template <typename Predicate> QStringList mountPointsWhere(Predicate wanted)
{
    QStringList points;
    for (const MountEntry &entry : mountTable()) {
        if (wanted(entry) && !points.contains(entry.mountPoint))
            points << entry.mountPoint;
    }
    return points;
}

const QHash<quint64, QString> &typeNames()
{
    static const QHash<quint64, QString> names = {
        {0xEF53, QStringLiteral("ext4")},         {0x9123683E, QStringLiteral("btrfs")},
        {0x58465342, QStringLiteral("xfs")},      {0x01021994, QStringLiteral("tmpfs")},
        {0x858458F6, QStringLiteral("ramfs")},    {0x4D44, QStringLiteral("vfat")},
        {0x2011BAB0, QStringLiteral("exfat")},    {0x5346544E, QStringLiteral("ntfs")},
        {0x7366746E, QStringLiteral("ntfs3")},    {0x4244, QStringLiteral("hfs")},
        {0x482B, QStringLiteral("hfsplus")},      {0x9660, QStringLiteral("iso9660")},
        {0x15013346, QStringLiteral("udf")},      {0x6969, QStringLiteral("nfs")},
        {0xFF534D42, QStringLiteral("cifs")},     {0xFE534D42, QStringLiteral("smb3")},
        {0x794C7630, QStringLiteral("overlay")},  {0x65735546, QStringLiteral("fuse")},
        {0x73717368, QStringLiteral("squashfs")}, {0xF2F52010, QStringLiteral("f2fs")},
        {0x2FC12FC1, QStringLiteral("zfs")},      {0x9FA0, QStringLiteral("proc")},
        {0x62656572, QStringLiteral("sysfs")},    {0x1CD1, QStringLiteral("devpts")},
        {0x63677270, QStringLiteral("cgroup2")},
    };
    return names;
}

} // namespace

QList<MountEntry> parseMountTable(const QByteArray &text)
{
    QList<MountEntry> entries;
    for (const QByteArray &line : text.split('\n')) {
        if (const auto entry = parseLine(line))
            entries << *entry;
    }
    return entries;
}

QList<MountEntry> mountTable()
{
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    if (!table.open(QIODevice::ReadOnly))
        return {};
    return parseMountTable(table.readAll());
}

QStringList volumeMountPoints()
{
    QStringList points = mountPointsWhere([](const MountEntry &entry) {
        return std::any_of(volumeRoots().begin(), volumeRoots().end(),
                           [&](const QString &root) { return entry.mountPoint.startsWith(root); });
    });
    points.sort();
    return points;
}

QStringList mountedLocalVolumePaths()
{
    return mountPointsWhere([](const MountEntry &entry) { return major(entry.device) != 0; });
}

std::optional<FileSystemFlags> fileSystemFlags(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    const auto mount = mountOfDevice(st.st_dev, QFileInfo(path).canonicalFilePath());
    if (!mount)
        return std::nullopt;
    return FileSystemFlags{isRemovableDevice(st.st_dev), mount->mountPoint != QLatin1String("/")};
}

QString fileSystemTypeName(const QString &path)
{
    struct statfs info {};
    if (::statfs(QFile::encodeName(path).constData(), &info) != 0)
        return QString();
    return typeNames().value(quint64(quint32(info.f_type)));
}

std::optional<VolumeUsage> volumeUsage(const QString &path)
{
    struct statvfs info {};
    if (::statvfs(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return VolumeUsage{quint64(info.f_blocks - info.f_bfree) * info.f_frsize,
                       quint64(info.f_files - info.f_ffree)};
}

std::optional<VolumeCapacity> volumeCapacity(const QString &path, ZUNOError *error)
{
    struct statvfs info {};
    if (::statvfs(QFile::encodeName(path).constData(), &info) != 0) {
        if (error)
            *error = posixError(errno);
        return std::nullopt;
    }
    return VolumeCapacity{quint64(info.f_blocks) * info.f_frsize, quint64(info.f_bavail) * info.f_frsize,
                          quint64(info.f_files), quint64(info.f_favail)};
}

} // namespace zuno::platform
