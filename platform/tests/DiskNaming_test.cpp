// Disk naming: the classic rule's device paths and the host rule over a fixture sysfs, an
// image file and a fixture mount table.

#include "platform/DiskNaming.h"
#include "testing/TempRoot.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace zuno::platform;
using Kind = DiskNaming::PathKind;

namespace {

// Builds a small sysfs under the temporary root, so the host rule is tested without the machine's
// real disks. The naming object gets only the two paths.
class HostDiskNamingTest : public zuno::testing::TempRootTest {
protected:
    HostDiskNamingTest()
    {
        partition("sdb", "sdb3", 3);
        partition("nvme0n1", "nvme0n1p2", 2);
        partition("loop0", "loop0p1", 1);
        // With no partition file of its own, sda stands for a disk used whole.
        wholeDisk("sda");
        root.writeFile("images/disk.img", QByteArray(4096, '\0'));
    }

    // sysfs/devices/<disk>/<part> with its number, and class/block/<part> linking to it.
    void partition(const QString &disk, const QString &part, int number)
    {
        // The number is kept in this file, as in the real sysfs, and the disk is the folder above
        // the partition's.
        root.writeFile("sys/devices/" + disk + "/" + part + "/partition", QByteArray::number(number) + "\n");
        wholeDisk(disk);
        QDir().mkpath(root.makePath("sys/class/block"));
        // The relative target is resolved from sys/class/block, so ../../devices leads to
        // sys/devices inside the fixture, wherever the root lies.
        QFile::link("../../devices/" + disk + "/" + part, root.makePath("sys/class/block/" + part));
    }
    void wholeDisk(const QString &disk)
    {
        QDir().mkpath(root.makePath("sys/devices/" + disk));
        QDir().mkpath(root.makePath("sys/class/block"));
        QFile::link("../../devices/" + disk, root.makePath("sys/class/block/" + disk));
    }

    // The mount table does not exist yet at this point; the mount test writes it later, so it has
    // to be read when a query is made.
    HostDiskNaming naming{root.makePath("sys"), root.makePath("mountinfo")};
};

} // namespace

TEST(ClassicDiskNaming, DevicePathsSplitIntoDiskAndSlice)
{
    const ClassicDiskNaming naming;
    // Each split holds the disk, its raw device and the slice: /dev/disk12s3 gives /dev/disk12,
    // /dev/rdisk12 and 3. Without a slice the number is 1, and /dev/disks3 has no disk number, so
    // it gives nothing.
    const struct {
        QString path;
        std::optional<DiskPartition> split;
    } cases[] = {
        {"/dev/disk12s3", DiskPartition{"/dev/disk12", "/dev/rdisk12", 3}},
        {"/dev/disk0s10", DiskPartition{"/dev/disk0", "/dev/rdisk0", 10}},
        {"/dev/disk2", DiskPartition{"/dev/disk2", "/dev/rdisk2", 1}},
        {"/dev/disks3", std::nullopt},
        {"/Volumes/BOOTCAMP", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(naming.splitPartition(c.path), c.split);
    }
    EXPECT_EQ(naming.kindOf("/Volumes/BOOTCAMP"), Kind::MountPoint);
    EXPECT_EQ(naming.kindOf("/dev/disk2s3"), Kind::Device);
    EXPECT_EQ(naming.kindOf("/mnt/windows"), Kind::Invalid);
}

TEST_F(HostDiskNamingTest, PartitionsComeFromSysfsAndImageFilesStandAlone)
{
    const QString image = root.makePath("images/disk.img");
    // The kind and the split are separate answers: /dev/sdz9 is a device by its path, yet has no
    // split because the fixture sysfs lacks it. Here the disk and raw paths are the same, and a
    // whole disk or an image file counts as its own partition 1. An existing folder is a mount
    // point, and a relative path is invalid.
    const struct {
        QString path;
        Kind kind;
        std::optional<DiskPartition> split;
    } cases[] = {
        {"/dev/sdb3", Kind::Device, DiskPartition{"/dev/sdb", "/dev/sdb", 3}},
        {"/dev/nvme0n1p2", Kind::Device, DiskPartition{"/dev/nvme0n1", "/dev/nvme0n1", 2}},
        {"/dev/loop0p1", Kind::Device, DiskPartition{"/dev/loop0", "/dev/loop0", 1}},
        {"/dev/sda", Kind::Device, DiskPartition{"/dev/sda", "/dev/sda", 1}},
        {"/dev/sdz9", Kind::Device, std::nullopt},
        {"/dev/../etc/passwd", Kind::Device, std::nullopt},
        {image, Kind::Device, DiskPartition{image, image, 1}},
        {root.makePath("images"), Kind::MountPoint, std::nullopt},
        {"media/windows", Kind::Invalid, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(naming.kindOf(c.path), c.kind);
        EXPECT_EQ(naming.splitPartition(c.path), c.split);
    }
}

TEST_F(HostDiskNamingTest, MountPointsComeFromTheMountTable)
{
    // The mount point is the fifth field and the device follows the file system type after the
    // lone dash. The table writes a space as the octal escape \040, which must be decoded:
    // My\040Disk becomes My Disk.
    root.writeFile("mountinfo",
                   "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                   "90 22 8:19 / /media/zuno/My\\040Disk rw,nosuid shared:40 - fuseblk /dev/sdb3 rw\n");
    EXPECT_EQ(naming.mountPointOf("/dev/sdb3"), "/media/zuno/My Disk");
    EXPECT_EQ(naming.mountPointOf("/dev/sda1"), "/");
    // A device missing from the table gives a null string, not merely an empty one.
    EXPECT_TRUE(naming.mountPointOf("/dev/sdc1").isNull());
}
