/*
 * Feeds parseMountTable() a fixed text in the layout of Linux's /proc/self/mountinfo and checks
 * the entries it returns, in the order of their lines.
 */
#include "platform/Volumes.h"

#include <gtest/gtest.h>
#include <sys/sysmacros.h>

using namespace zuno::platform;

TEST(Volumes, MountTableLinesWithEscapesAndOptionalFields)
{
    // The optional fields before the lone "-" number one, two and none in the first three lines.
    // The last three lines lack needed parts and are skipped, so six lines give three entries.
    const QByteArray text =
        "27 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw\n"
        "40 27 8:17 / /media/jane/My\\040Disk rw,nosuid master:2 shared:7 - vfat /dev/sdb1 rw\n"
        "41 27 0:45 /sub\\040dir /mnt/back\\134slash rw - nfs4 server:/export rw\n"
        "garbage line\n"
        "42 27 0:46 / /mnt/x rw - \n"
        "\n";
    const QList<MountEntry> entries = parseMountTable(text);
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0].mountPoint, "/");
    EXPECT_EQ(entries[0].source, "/dev/vda");
    EXPECT_EQ(entries[0].fileSystemType, "ext4");
    EXPECT_EQ(entries[0].device, quint64(makedev(254, 0)));
    // Escapes are octal: \040 is 32, a space, and \134 is 92, a backslash.
    EXPECT_EQ(entries[1].mountPoint, "/media/jane/My Disk");
    EXPECT_EQ(entries[1].source, "/dev/sdb1");
    EXPECT_EQ(entries[1].fileSystemType, "vfat");
    EXPECT_EQ(entries[2].mountPoint, "/mnt/back\\slash");
    EXPECT_EQ(entries[2].source, "server:/export");
    // The folder of the file system mounted there: its root, or a bind mount's folder.
    EXPECT_EQ(entries[0].root, "/");
    EXPECT_EQ(entries[2].root, "/sub dir");
}
