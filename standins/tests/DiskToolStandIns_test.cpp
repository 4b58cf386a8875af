// The fdisk and diskutil stand-ins on disk image files: the partition rows, the info lines,
// and bad input answered with a message and status 1.

#include "packaging/tests/PackagingTest.h"
#include "testing/Wait.h"

#include <QProcess>
#include <QScopeGuard>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace zuno;
using namespace zuno::packaging::tests;

namespace {

using DiskToolStandInTest = PackagingTest;

} // namespace

TEST_F(DiskToolStandInTest, FdiskDumpsEverySlotOfTheTable)
{
    const QString disk = writeDiskImage("disk.img", 64 << 20);
    const TaskRun dump = runTask("/usr/sbin/fdisk", {"-d", disk});
    EXPECT_EQ(dump.status, 0);
    EXPECT_EQ(dump.output.split('\n'),
              (QStringList{"2048,129024,0x07,*,0,32,33,1023,254,63", "0,0,0x00,-,0,0,0,0,0,0",
                           "0,0,0x00,-,0,0,0,0,0,0", "0,0,0x00,-,0,0,0,0,0,0"}));
}

TEST_F(DiskToolStandInTest, DiskutilDescribesAnImageFile)
{
    const QString disk = writeDiskImage("disk.img", 21474836480LL, false);
    const TaskRun info = runTask("/usr/sbin/diskutil", {"info", disk});
    EXPECT_EQ(info.status, 0);
    const QStringList lines = info.output.split('\n');
    EXPECT_TRUE(lines.contains("   Device Node:              " + disk)) << info.output.toStdString();
    EXPECT_TRUE(lines.contains("   Total Size:               21.5 GB (21474836480 Bytes) (exactly 41943040 "
                               "512-Byte-Units)"))
        << info.output.toStdString();
    EXPECT_FALSE(info.output.contains("Mount Point"));
}

// A mounted volume by its mount point and its device: type and label come from the volume
// itself even where lsblk has no udev database to read them from.
TEST_F(DiskToolStandInTest, DiskutilNamesTheTypeAndLabelOfAMountedVolume)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a loop device needs root";
    const QString image = root.writeFile("volume.img", QByteArray());
    const QString mountPoint = QDir::cleanPath(root.makePath("mnt/"));
    QDir().mkpath(mountPoint);
    const auto run = [](const QString &program, const QStringList &args) {
        QProcess process;
        process.start(program, args);
        return process.waitForFinished(zuno::testing::scaledMsecs(std::chrono::seconds(60))) &&
               process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    };
    ASSERT_TRUE(QFile::resize(image, 8 << 20));
    ASSERT_TRUE(run("/usr/sbin/mkfs.ext4", {"-q", "-L", "Zuno Vol", image}));
    if (!run("/usr/bin/mount", {"-o", "loop", image, mountPoint}))
        GTEST_SKIP() << "no loop device to mount on";
    const auto unmount = qScopeGuard([&] { run("/usr/bin/umount", {mountPoint}); });
    const QString device =
        runTask("/usr/bin/findmnt", {"-n", "-o", "SOURCE", "--mountpoint", mountPoint}).output;
    for (const QString &asked : {mountPoint, device}) {
        SCOPED_TRACE(asked.toStdString());
        const TaskRun info = runTask("/usr/sbin/diskutil", {"info", asked});
        EXPECT_EQ(info.status, 0);
        const QStringList lines = info.output.split('\n');
        EXPECT_TRUE(lines.contains("   Volume Name:              Zuno Vol")) << info.output.toStdString();
        EXPECT_TRUE(lines.contains("   File System:              EXT4")) << info.output.toStdString();
        EXPECT_TRUE(lines.contains("   Mount Point:              " + mountPoint))
            << info.output.toStdString();
    }
}

TEST_F(DiskToolStandInTest, BadInputEndsWithAMessageAndLeavesTheInputAlone)
{
    const QString plain = root.writeFile("plain.img", QByteArray(4096, 'x'));
    const struct {
        const char *tool;
        QStringList args;
        QString message;
    } cases[] = {
        {"/usr/sbin/fdisk", {"-d", plain}, "fdisk: " + plain + ": no MBR found"},
        {"/usr/sbin/fdisk", {"-d", path("missing.img")}, "fdisk: " + path("missing.img")},
        {"/usr/sbin/diskutil", {"info", path("missing")}, "Could not find disk: " + path("missing")},
        {"/usr/sbin/diskutil", {"info", "relative.img"}, "Could not find disk: relative.img"},
        {"/usr/sbin/diskutil", {"unmount", path("missing")}, "diskutil: unmount failed: Could not find disk"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const TaskRun run = runTask(c.tool, c.args);
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(run.allOutput.contains(c.message)) << run.allOutput.toStdString();
    }
    EXPECT_EQ(readAll(plain), QByteArray(4096, 'x'));
}
