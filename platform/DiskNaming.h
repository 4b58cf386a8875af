#pragma once
// How the system names disks, their partitions and their mount points: which volume paths
// are devices and which are mount points, the whole disk and the partition number of a
// partition's device, and where a device is mounted.

#include <QString>
#include <optional>

namespace zuno::platform {

// A partition's device split into its disk and its number.
struct DiskPartition {
    QString disk;    // the whole disk's device
    QString rawDisk; // its raw (unbuffered) twin; the same device where there is none
    int number = 1;  // 1 where the path names a whole disk

    bool operator==(const DiskPartition &) const = default;
};

class DiskNaming {
public:
    enum class PathKind { Device, MountPoint, Invalid };

    virtual ~DiskNaming() = default;

    // What a volume path names.
    virtual PathKind kindOf(const QString &volumePath) const = 0;
    // Whether a tool's answer names a device (a device node, or a file standing for one).
    virtual bool isDevicePath(const QString &path) const = 0;
    // The disk and partition number of a device path; none when it is not in the expected form.
    virtual std::optional<DiskPartition> splitPartition(const QString &devicePath) const = 0;
    // Where device is mounted now; a null string when it is not.
    virtual QString mountPointOf(const QString &device) const = 0;

    // The process's naming: the host's unless a test installed another.
    static DiskNaming &instance();
    // Not owned; nullptr restores the host's.
    static void install(DiskNaming *naming);
};

// The classic rule: mount points below "/Volumes", devices "/dev/diskN" and "/dev/diskNsM",
// raw twins "/dev/rdiskN". Knows of no mounts.
class ClassicDiskNaming : public DiskNaming {
public:
    PathKind kindOf(const QString &volumePath) const override;
    bool isDevicePath(const QString &path) const override;
    std::optional<DiskPartition> splitPartition(const QString &devicePath) const override;
    QString mountPointOf(const QString &device) const override;
};

// The host's rule: a device is a path below "/dev/" or an existing regular file (an image
// file stands for a partition of its own); any other absolute path is a mount point. A block
// device's partition number and whole disk come from sysfs (a whole disk is partition 1); an
// image file is its own disk. Mounts come from the process's mount table.
class HostDiskNaming : public DiskNaming {
public:
    explicit HostDiskNaming(const QString &sysfsRoot = QStringLiteral("/sys"),
                            const QString &mountTable = QStringLiteral("/proc/self/mountinfo"));

    PathKind kindOf(const QString &volumePath) const override;
    bool isDevicePath(const QString &path) const override;
    std::optional<DiskPartition> splitPartition(const QString &devicePath) const override;
    QString mountPointOf(const QString &device) const override;

private:
    QString m_sysfsRoot;
    QString m_mountTable;
};

} // namespace zuno::platform
