// Disk and NTFS volumes: diskutil's info parsed, devices and partition numbers by both
// naming rules, MBR rows from fdisk, the boot code through the real dd, success judged by
// exit status or, through the authorization, by what the run left; and the real NTFS tools
// on image files made with mkntfs.

#include "packaging/ZUNONtfsVolume.h"
#include "packaging/ZUNOSparseImage.h"
#include "packaging/tests/PackagingTest.h"
#include "platform/DiskNaming.h"
#include "platform/ToolMap.h"
#include "testing/Unprivileged.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace zuno;
using namespace zuno::packaging;
using namespace zuno::packaging::tests;
using zuno::testing::FakeTool;

namespace {

// Installs a naming for the test's duration.
class ScopedNaming {
public:
    // The pointer is handed on as it is, so the tests declare the naming first: locals go in
    // reverse order, and the naming is still alive when the destructor installs null. The
    // destructor does not bring back an earlier naming, so two of these must not be nested.
    explicit ScopedNaming(platform::DiskNaming *naming) { platform::DiskNaming::install(naming); }
    ~ScopedNaming() { platform::DiskNaming::install(nullptr); }
};

// The fake sudo drops its first argument, the -n, and lets exec replace the shell with the rest of
// the command line, so the caller sees the real or fake tool's own output and status.
class DiskVolumeTest : public PackagingTest {
protected:
    // sudo -n runs the tool as it is, with its exit status.
    void passThroughSudo() { fakeTool("/usr/bin/sudo").setScript("shift; exec \"$@\""); }
};

// The byte count stands in the first parentheses of the size line and agrees with the second:
// 41943040 units of 512 bytes are 21474836480 bytes.
const char *const MacInfo = "   Device Identifier:        disk2s3\n"
                            "   Device Node:              /dev/disk2s3\n"
                            "   Mount Point:              /Volumes/BOOTCAMP\n"
                            "   File System:              NTFS\n"
                            "   Total Size:               21.5 GB (21474836480 Bytes) (exactly 41943040 "
                            "512-Byte-Units)\n";

} // namespace

TEST(ZUNODiskVolumeParse, DiskutilFieldsBecomeKeys)
{
    // The size line yields two keys: the text before the first parenthesis, "21.5 GB", and the
    // byte count as a 64-bit number, since 21474836480 does not fit in 32 bits. The identifier
    // line yields no key.
    const QVariantMap info = ZUNODiskVolume::parseDiskInfo(MacInfo);
    EXPECT_EQ(info, (QVariantMap{{"devicePartitionPath", "/dev/disk2s3"},
                                 {"mountPoint", "/Volumes/BOOTCAMP"},
                                 {"fileSystem", "NTFS"},
                                 {"totalSize", "21.5 GB"},
                                 {"totalSizeBytes", 21474836480LL}}));
    EXPECT_TRUE(ZUNODiskVolume::parseDiskInfo("").isEmpty());
    // Without parentheses there is no byte count, and totalSizeBytes is left out rather than set
    // to 0.
    EXPECT_EQ(ZUNODiskVolume::parseDiskInfo("   Total Size:  12 MB\n"),
              (QVariantMap{{"totalSize", "12 MB"}}));
}

TEST_F(DiskVolumeTest, OurDiskutilDescribesAnImageFileAsItsOwnPartition)
{
    // The image has 8 << 20 = 8388608 bytes, which must come back as totalSizeBytes. This test
    // installs no naming and fakes no diskutil.
    const QString image = writeDiskImage("disk.img", 8 << 20);
    ZUNODiskVolume volume(image);
    const QVariantMap info = volume.diskUtilInfo();
    EXPECT_EQ(info.value("devicePartitionPath"), image);
    EXPECT_EQ(info.value("totalSizeBytes"), qint64(8 << 20));
    // An unmounted image has no mountPoint key at all, so callers must allow for its absence.
    EXPECT_FALSE(info.contains("mountPoint"));
    EXPECT_EQ(volume.devicePartitionPath(), image);
    // With no partition suffix to cut off, the same path serves as partition, disk and raw disk,
    // and the number falls back to 1.
    EXPECT_EQ(volume.devicePath(), image);
    EXPECT_EQ(volume.rawDevicePath(), image);
    EXPECT_EQ(volume.devicePartitionNumber(), 1);
}

TEST_F(DiskVolumeTest, ClassicVolumePathsGiveDisksAndPartitions)
{
    platform::ClassicDiskNaming classic;
    ScopedNaming naming(&classic);
    // The fake gives the same answer whatever volume is asked about. A case that expects another
    // device than /dev/disk2s3 therefore shows that the device came from the volume path and not
    // from the answer.
    const FakeTool &diskutil = fakeTool("/usr/sbin/diskutil", MacInfo);
    // For /dev/disk12s3 the slice suffix s3 gives the number 3, cutting it off gives /dev/disk12,
    // and an r before the name gives /dev/rdisk12. A disk without a slice counts as partition 1.
    // /Volumes/BOOTCAMP has to take its device from the answer, while /mnt/windows takes nothing
    // from it. /dev/diskette starts like a disk but has no number, so it stays a partition path
    // without a disk.
    const struct {
        QString volumePath, mountPoint, partition, disk, rawDisk;
        int number;
    } cases[] = {
        {"/dev/disk12s3", "/Volumes/BOOTCAMP", "/dev/disk12s3", "/dev/disk12", "/dev/rdisk12", 3},
        {"/dev/disk0s10", "/Volumes/BOOTCAMP", "/dev/disk0s10", "/dev/disk0", "/dev/rdisk0", 10},
        {"/dev/disk2", "/Volumes/BOOTCAMP", "/dev/disk2", "/dev/disk2", "/dev/rdisk2", 1},
        {"/Volumes/BOOTCAMP", "/Volumes/BOOTCAMP", "/dev/disk2s3", "/dev/disk2", "/dev/rdisk2", 3},
        {"/mnt/windows", "", "", "", "", 1},
        {"/dev/diskette", "/Volumes/BOOTCAMP", "/dev/diskette", "", "", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.volumePath.toStdString());
        ZUNODiskVolume volume(c.volumePath);
        EXPECT_EQ(volume.devicePartitionNumber(), c.number);
        EXPECT_EQ(volume.mountPoint(), c.mountPoint);
        EXPECT_EQ(volume.devicePartitionPath(), c.partition);
        EXPECT_EQ(volume.devicePath(), c.disk);
        EXPECT_EQ(volume.rawDevicePath(), c.rawDisk);
        // The volume path goes to diskutil as it was given, even where the answer is then not
        // used.
        EXPECT_EQ(diskutil.recordedArguments(), (QStringList{"info", c.volumePath}));
    }
}

TEST_F(DiskVolumeTest, ThePartitionsRowGivesItsTypeAndSize)
{
    platform::ClassicDiskNaming classic;
    ScopedNaming naming(&classic);
    passThroughSudo();
    fakeTool("/usr/sbin/diskutil");
    // Row n of the dump belongs to partition n; the second field is the size and the third the
    // type. For disk1s2 that is the second row, with 41943040 and 0x07.
    const FakeTool &fdisk = fakeTool("/usr/sbin/fdisk", "63,409600,0xEE,-,1023,254,63,1023,254,63\n"
                                                        "409663,41943040,0x07,*,1023,254,63,1023,254,63\n"
                                                        "0,0,0x00,-,0,0,0,0,0,0\n"
                                                        "0,0,0x00,-,0,0,0,0,0,0\n");
    // The dump has four rows, so slice 5 finds none. It still gets its number and disk, but the
    // keys for type and size are missing rather than empty.
    const struct {
        QString device;
        QVariantMap expected;
    } cases[] = {
        {"/dev/disk1s2",
         {{"partitionNumber", 2},
          {"partitionDisk", "/dev/rdisk1"},
          {"partitionId", "0x07"},
          {"partitionSize", "41943040"}}},
        {"/dev/disk1s5", {{"partitionNumber", 5}, {"partitionDisk", "/dev/rdisk1"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.device.toStdString());
        ZUNODiskVolume volume(c.device);
        EXPECT_EQ(volume.diskPartitionInfo(), c.expected);
        // fdisk is asked about the raw whole disk, not the slice, and is asked for slice 5 as
        // well.
        EXPECT_EQ(fdisk.recordedArguments(), (QStringList{"-d", "/dev/rdisk1"}));
    }
}

TEST_F(DiskVolumeTest, BootCodeIsTheDisksFirst446Bytes)
{
    passThroughSudo();
    const QString image = writeDiskImage("disk.img", 1 << 20);
    ZUNODiskVolume volume(image);
    // The test does not create the bundle folder, and dd would not either, so the copy has to make
    // it before dd runs.
    const QString target = path("bundle/boot.mbr");
    ASSERT_TRUE(volume.copyMasterBootRecordToFile(target)) << volume.lastCommandOutput().toStdString();
    // The first sector has 512 bytes; the partition table and the signature follow the 446 bytes
    // of boot code and must stay out of the copy.
    EXPECT_EQ(readAll(target), readAll(image).left(446));

    // dd complains and writes nothing: by its status, and through the authorization by the
    // missing file.
    fakeTool("/bin/dd", {}, "dd: failed to open '/dev/sdz': Permission denied\n", 1);
    // The failing runs need a target that does not exist yet. The boot.mbr written above would
    // make a run judged by its file look successful.
    ZUNODiskVolume failing(image);
    EXPECT_FALSE(failing.copyMasterBootRecordToFile(path("other/boot.mbr")));
    failing.setPassword("");
    EXPECT_FALSE(failing.copyMasterBootRecordToFile(path("other/boot.mbr")));
    // This confirms that the second failure took the authorized path, where dd's exit status does
    // not decide.
    EXPECT_EQ(failing.lastRunMode(), ZUNOTool::AuthorizedRun);
}

TEST_F(DiskVolumeTest, MountingIsJudgedByStatusOrByTheMountTable)
{
    passThroughSudo();
    // The row follows the kernel's mountinfo layout: the mount point is the fifth field, and the
    // device comes after the dash and the file system type. The naming reads this file, so the
    // machine's own mounts play no part.
    const QString table =
        root.writeFile("mountinfo", "36 25 8:3 / /media/zuno/WIN rw - fuseblk /dev/sdb3 rw\n");
    platform::HostDiskNaming host(path("sys"), table);
    ScopedNaming naming(&host);
    const FakeTool &diskutil = fakeTool("/usr/sbin/diskutil");
    ZUNODiskVolume volume("/dev/sdb3");

    diskutil.addAnswer("unmount", "Volume WIN on /dev/sdb3 unmounted\n");
    // The last argument is the exit status. Unmounting succeeds by status and mounting fails by
    // it, the reverse of what the table will say below.
    diskutil.addAnswer("mount", {}, "diskutil: mount failed: busy\n", 1);
    EXPECT_TRUE(volume.unmount());
    EXPECT_FALSE(volume.mount());
    EXPECT_EQ(diskutil.recordedArguments(), (QStringList{"mount", "/dev/sdb3"}));

    // Through the authorization only the table tells: /dev/sdb3 is still mounted.
    volume.setPassword("");
    // The fake does not touch the table, so both results flip: the unmount fails although diskutil
    // reports success, and the mount counts as done although diskutil fails.
    EXPECT_FALSE(volume.unmount());
    EXPECT_TRUE(volume.mount());
}

TEST_F(DiskVolumeTest, InstallStateNamesWhatIsMissing)
{
    const QString tools = path("tools"), app = path("Winclone.app");
    // The checks run in the order of the rows: tools folder, ntfsinfo, application. The first
    // thing missing names the state. Of the tools, ntfsinfo alone is enough for a complete
    // installation here.
    const struct {
        bool toolsFolder, ntfsinfo, application;
        QString state;
    } cases[] = {
        {false, false, true, "NTFSTools is not installed."},
        {true, false, false, "NTFSTools is partially installed."},
        {true, true, false, "Winclone.app is not installed."},
        {true, true, true, "All NTFS support libraries are installed."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.state.toStdString());
        // Both folders are cleared first, or what an earlier case created would hide what this one
        // leaves out.
        QDir(tools).removeRecursively();
        QDir(app).removeRecursively();
        if (c.toolsFolder)
            QDir().mkpath(tools);
        if (c.ntfsinfo)
            root.writeFile("tools/ntfsinfo", "");
        if (c.application)
            QDir().mkpath(app);
        const ZUNONtfsVolume volume("/dev/sdb3", tools, app);
        EXPECT_EQ(volume.installState(), c.state);
        EXPECT_EQ(volume.isInstalled(), c.state == "All NTFS support libraries are installed.");
    }
    // Without explicit folders the tools come from ntfsprogs below the platform's libexec folder,
    // the same place NtfsToolsTest checks.
    const ZUNONtfsVolume system("/dev/sdb3");
    EXPECT_EQ(system.toolPath("ntfsinfo"), platform::libexecDir() + "/ntfsprogs/ntfsinfo");
}

// The real ntfs-3g tools on image files, as root (the tools want it for devices).
class NtfsToolsTest : public DiskVolumeTest {
protected:
    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running, so the tests below may rely on root
        // rights and on the tools.
        ZUNO_SKIP_UNLESS_ROOT("the NTFS tools");
        for (const char *tool : {"ntfsinfo", "ntfscp", "ntfsclone"}) {
            if (!QFileInfo::exists(platform::libexecDir() + "/ntfsprogs/" + tool))
                GTEST_SKIP() << "ntfs-3g's " << tool << " is not installed";
        }
        if (!QFileInfo::exists("/usr/sbin/mkntfs") || !QFileInfo::exists("/usr/bin/ntfscat"))
            GTEST_SKIP() << "ntfs-3g's mkntfs or ntfscat is not installed";
        passThroughSudo();
    }

    // A fresh 64 MiB NTFS file system in an image file.
    QString makeNtfsImage(const QString &relative)
    {
        const QString image = writeDiskImage(relative, 64 << 20, false);
        // mkntfs needs -F because the image is a plain file and not a block device; -Q skips
        // zeroing the volume and the bad sector check.
        ZUNOTool mkntfs;
        mkntfs.runTool("/usr/sbin/mkntfs", {"-F", "-Q", "-q", image});
        // The ASSERT macros return without a value and cannot be used in a function that returns
        // one, so a failure is noted here and the test goes on.
        EXPECT_TRUE(mkntfs.lastError().isNull()) << mkntfs.lastCommandOutput().toStdString();
        return image;
    }
};

TEST_F(NtfsToolsTest, InfoCopyAndCloneWorkOnAnImageFile)
{
    const QString image = makeNtfsImage("ntfs.img");
    ZUNONtfsVolume volume(image);
    // 64 MiB are 131072 sectors. The last one is kept for the backup boot sector, and 131071 / 8
    // sectors per cluster gives 16383 whole clusters instead of 16384.
    EXPECT_EQ(volume.volumeInfo(), (QVariantMap{{"clusterSize", 4096}, {"volumeSizeInClusters", 16383}}));

    const QString local = root.writeFile("note.txt", "written through ntfscp\n");
    ASSERT_TRUE(volume.copyLocalFile(local, "note.txt")) << volume.lastCommandOutput().toStdString();
    ZUNOTool ntfscat;
    // The file ends in a line break that the expected text lacks, because runTool returns the
    // output without it.
    EXPECT_EQ(ntfscat.runTool("/usr/bin/ntfscat", {image, "note.txt"}), "written through ntfscp");

    ZUNOSparseImage target(path("images"), "Windows");
    // ntfsclone needs a target at least as large as the source, so this one is made larger than
    // the 64 MiB image.
    ASSERT_TRUE(target.createImageWithSize(80 * 1024));
    ASSERT_TRUE(target.attach());
    EXPECT_TRUE(volume.cloneToDevice(target.devicePath())) << volume.lastCommandOutput().toStdString();
    ASSERT_TRUE(target.detach());
    // After the detach the bundle's data file is opened directly, which shows that the clone
    // reached the file behind the device.
    ZUNONtfsVolume clone(path("images") + "/Windows.sparsebundle/data.img");
    // The clone keeps the source's cluster count, whatever the size of the target.
    EXPECT_EQ(clone.volumeInfo().value("volumeSizeInClusters"), 16383);
    EXPECT_EQ(ntfscat.runTool("/usr/bin/ntfscat", {clone.volumePath(), "note.txt"}),
              "written through ntfscp");
}

TEST_F(NtfsToolsTest, ToolsRefuseAFileWithoutNtfs)
{
    const QString plain = writeDiskImage("plain.img", 8 << 20, false);
    const QByteArray before = readAll(plain);
    ZUNONtfsVolume volume(plain);
    EXPECT_FALSE(volume.cloneToDevice(root.writeFile("out.img", "")));
    EXPECT_FALSE(volume.copyLocalFile(root.writeFile("note.txt", "x"), "note.txt"));
    // An unreadable volume reports a cluster size of 0, so callers must check it before dividing
    // by it.
    EXPECT_EQ(volume.volumeInfo().value("clusterSize"), 0);
    // The refused copy and clone must leave the source byte for byte as it was.
    EXPECT_EQ(readAll(plain), before);
}
