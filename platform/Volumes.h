#pragma once
// Mounted file systems: the mount table, the volumes that removable and other media are
// mounted as, their flags and type names, and how full a volume is.

#include "platform/ZUNOError.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace zuno::platform {

struct MountEntry {
    QString mountPoint;
    // What is mounted there ("mounted from"): a device path, or a name such as "tmpfs".
    QString source;
    QString fileSystemType;
    // The device number that files of this file system report.
    quint64 device = 0;
    // The mount's own id (as statx's STATX_MNT_ID gives it), and whether programs may not be
    // run from it (noexec).
    int id = 0;
    bool noexec = false;
    // The folder of the file system that is mounted there ("/" for its root; a bind mount's
    // folder otherwise).
    QString root;
};

// The kernel's mount-table text, one mount per line, with the escapes of spaces, tabs,
// newlines and backslashes in paths undone. Lines that do not parse are skipped.
QList<MountEntry> parseMountTable(const QByteArray &text);

// The mounts of this process, read afresh, in mount order (a later mount at the same point
// hides an earlier one).
QList<MountEntry> mountTable();

// The volumes as the system lists them under "/Volumes": the mount points below /media,
// /run/media and /mnt, sorted.
QStringList volumeMountPoints();

// The mount points of file systems on a block device of this computer.
QStringList mountedLocalVolumePaths();

struct FileSystemFlags {
    bool removable = false;
    // Every volume but the root file system can be unmounted.
    bool unmountable = false;
};

// The flags of the file system that holds path; nothing when path cannot be reached.
std::optional<FileSystemFlags> fileSystemFlags(const QString &path);

// The type name of the file system that holds path ("ext4", "vfat", "tmpfs", ...); a null
// string when path cannot be reached or the type is not known.
QString fileSystemTypeName(const QString &path);

struct VolumeUsage {
    quint64 usedBytes = 0;
    quint64 fileCount = 0;
};

// How full the volume holding path is; nothing when path cannot be reached.
std::optional<VolumeUsage> volumeUsage(const QString &path);

struct VolumeCapacity {
    quint64 sizeBytes = 0;
    quint64 freeBytes = 0; // what is left to a user without privileges
    quint64 fileSlots = 0;
    quint64 freeFileSlots = 0; // left to a user without privileges
};

// The size of the volume holding path and the room left on it; nothing on failure, with the
// POSIX error (its reason alone).
std::optional<VolumeCapacity> volumeCapacity(const QString &path, ZUNOError *error = nullptr);

} // namespace zuno::platform
