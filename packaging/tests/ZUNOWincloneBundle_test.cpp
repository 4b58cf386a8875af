// Disk-image captures with fakes for diskutil, fdisk, dd, hdiutil and the NTFS tools: the
// image folder, the reports in order, failures and their clean-up, and ntfsclone's lines
// turned into progress. Captures run on a worker thread; the delegate hears on the main one.

#include "core/ZUNOBaseTask.h"
#include "packaging/ZUNONtfsVolume.h"
#include "packaging/ZUNOWincloneBundle.h"
#include "packaging/ZUNOWincloneProgress.h"
#include "packaging/tests/PackagingTest.h"
#include "platform/DiskNaming.h"
#include "platform/RunLoop.h"
#include "platform/ToolMap.h"
#include "testing/ManualClock.h"
#include "testing/Unprivileged.h"
#include "testing/Wait.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>

using namespace zuno;
using namespace zuno::packaging;
using namespace zuno::packaging::tests;
using zuno::testing::FakeTool;

namespace {

struct Report {
    float progress;
    QString activity;
    bool onMainThread;

    // Exact comparison of floats is fine here, because the expected values are whole numbers and
    // -1, which a float holds exactly.
    bool operator==(const Report &other) const
    {
        return progress == other.progress && activity == other.activity && onMainThread == other.onMainThread;
    }
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Report; without it a failed comparison prints raw bytes.
void PrintTo(const Report &report, std::ostream *os)
{
    *os << "{" << report.progress << ", \"" << report.activity.toStdString() << "\""
        << (report.onMainThread ? "" : ", off the main thread") << "}";
}

class ReportRecorder : public ZUNOWincloneProgress {
public:
    void wincloneUpdatedProgress(ZUNOWincloneBundle &, float progress, const QString &activity) override
    {
        // The thread is noted at the moment of the call, so a report delivered on the worker
        // differs from the expected one even when its text and number match.
        reports.push_back({progress, activity, platform::RunLoop::isMainThread()});
    }
    std::vector<Report> reports;
};

// Progress -1 marks a step that has a description but no percentage.
Report step(const QString &activity)
{
    return {-1, activity, true};
}

// The sizes agree with each other, 41943040 units of 512 bytes being 21474836480 bytes. The
// capture sizes its target image from this figure.
const char *const Info =
    "   Device Node:              /dev/disk2s3\n"
    "   Mount Point:              /Volumes/BOOTCAMP\n"
    "   File System:              NTFS\n"
    "   Total Size:               21.5 GB (21474836480 Bytes) (exactly 41943040 512-Byte-Units)\n";

// ntfsclone's output as it writes it: percentages indented and joined by carriage returns.
const char *const CloneOutput =
    "ntfsclone v2022.10.3 (libntfs-3g)\n"
    "NTFS volume version: 3.1\n"
    "Scanning volume ...\n"
    "  0.00 percent completed\r 45.10 percent completed\r 95.50 percent completed\r"
    "100.00 percent completed\n"
    "Accounting clusters ...\n"
    "Cloning NTFS ...\n"
    "  0.00 percent completed\r 15.67 percent completed\r 15.90 percent completed\r"
    "100.00 percent completed\n"
    "Syncing ...\n";

// Sets up a complete capture without real disks. The members depend on their order: the NTFS fakes
// need the tools folder, the volume needs both paths, and the bundle needs the folder name and the
// volume.
class WincloneTest : public PackagingTest {
protected:
    WincloneTest()
    {
        // Makes names such as /dev/disk2s3 split into disk 2 and partition 3. The setting is
        // global and points at a member, so the destructor takes it back before that member goes.
        platform::DiskNaming::install(&classic);
        // Drops the -n and runs the rest, so that tools started through sudo still reach their own
        // fakes and are recorded there.
        fakeTool("/usr/bin/sudo").setScript("shift; exec \"$@\"");
        diskutil.addAnswer("info", Info);
        diskutil.addAnswer("unmount", "Volume BOOTCAMP on disk2s3 unmounted\n");
        diskutil.addAnswer("mount", "Volume BOOTCAMP on disk2s3 mounted\n");
        // Finds the of= argument and writes 446 zero bytes to its path, the amount that the real
        // command would copy. Nothing is read from the if= device.
        dd.setScript(
            "for a in \"$@\"; do case $a in of=*) head -c 446 /dev/zero > \"${a#of=}\";; esac; done");
        hdiutil.addAnswer("create", "created: " + bundleDir.toUtf8() + "/Windows.sparsebundle\n");
        hdiutil.addAnswer("detach", "\"disk9\" unmounted.\n\"disk9\" ejected.\n");
        // Each resource contains its own name, which lets the test recognise a copied file by its
        // content.
        for (const char *item : {"BCD", "gptrefresh", "winclone.PERL"})
            root.writeFile(QStringLiteral("Winclone.app/Contents/Resources/") + item, item);
        for (const FakeTool *tool : {&ntfsinfo, &ntfscp, &ntfsclone, &ntfsresize})
            tool->setReadsStdin(false);
        bundle.setProgressDelegate(&recorder);
    }
    ~WincloneTest() override { platform::DiskNaming::install(nullptr); }

    // Runs the capture on a worker thread while this thread turns its event loop.
    bool captureOnWorker()
    {
        bool result = false;
        // The capture must not run on this thread, because its reports are queued to the main
        // thread and that has to stay free to deliver them.
        std::unique_ptr<QThread> worker(QThread::create([&] { result = bundle.clonePartition(); }));
        worker->start();
        EXPECT_TRUE(zuno::testing::waitUntil([&] { return worker->isFinished(); }, std::chrono::seconds(60)));
        // Needed even after the wait above: it makes the worker's write to result visible here,
        // and if the time ran out it keeps a running thread from being destroyed.
        worker->wait();
        // The main thread runs what the worker queued in order: this marker comes last.
        bool drained = false;
        platform::RunLoop::runOnMainThread([&] { drained = true; });
        EXPECT_TRUE(zuno::testing::waitUntil([&] { return drained; }));
        return result;
    }

    QString file(const QString &name) const { return QString::fromUtf8(readAll(bundleDir + "/" + name)); }

    platform::ClassicDiskNaming classic;
    zuno::testing::ManualClock clock;
    // Strips the last component, which leaves the folder where the NTFS fakes are put.
    const QString tools = path("tools/ntfsinfo").section('/', 0, -2);
    const QString bundleDir = path("images") + "/BOOTCAMP.winclone";
    const FakeTool &diskutil = fakeTool("/usr/sbin/diskutil");
    // One line per partition, with start, length and type in front. Partition 3 of /dev/disk2s3 is
    // the third line, so the recorded partition id must be 0x07, and its length matches the unit
    // count in diskutil's answer.
    const FakeTool &fdisk = fakeTool("/usr/sbin/fdisk", "1,409639,0xEE,-,1023,254,63,1023,254,63\n"
                                                        "409640,97656248,0xAF,-,1023,254,63,1023,254,63\n"
                                                        "98066432,41943040,0x07,*,1023,254,63,1023,254,63\n"
                                                        "0,0,0x00,-,0,0,0,0,0,0\n");
    const FakeTool &dd = fakeTool("/bin/dd");
    const FakeTool &hdiutil = fakeTool("/usr/bin/hdiutil");
    // 4096 * 26214400 gives 107374182400 bytes, deliberately far from diskutil's 21474836480, so
    // the test can tell which tool a size was taken from.
    const FakeTool ntfsinfo{tools, "ntfsinfo", "Cluster Size: 4096\nVolume Size in Clusters: 26214400\n"};
    const FakeTool ntfscp{tools, "ntfscp"};
    const FakeTool ntfsclone{tools, "ntfsclone", CloneOutput};
    const FakeTool ntfsresize{tools, "ntfsresize"};
    std::shared_ptr<ZUNONtfsVolume> volume =
        std::make_shared<ZUNONtfsVolume>("/dev/disk2s3", tools, path("Winclone.app"));
    ZUNOWincloneBundle bundle{bundleDir, volume};
    ReportRecorder recorder;
};

} // namespace

TEST_F(WincloneTest, ACaptureWritesTheImageFolderAndReportsEachStep)
{
    hdiutil.addAnswer("attach", "/dev/disk9\n");
    ASSERT_TRUE(captureOnWorker()) << bundle.lastError().localizedDescription().toStdString();

    EXPECT_EQ(file("description"), "Winclone image created by ZUNO Vesslo\n");
    // The product of ntfsinfo's cluster size and cluster count, not the total that diskutil
    // prints.
    EXPECT_EQ(file("size"), "107374182400");
    EXPECT_EQ(file("partitionid"), "0x07");
    EXPECT_EQ(readAll(bundleDir + "/boot.mbr"), QByteArray(446, '\0'));
    // Read from the whole disk, not from the partition. The first 446 bytes of a master boot
    // record are its boot code; the partition table follows and is left out.
    EXPECT_EQ(dd.recordedArguments(),
              (QStringList{"if=/dev/disk2", "of=" + bundleDir + "/boot.mbr", "bs=446", "count=1"}));
    EXPECT_EQ(fdisk.recordedArguments(), (QStringList{"-d", "/dev/rdisk2"}));
    for (const FakeTool *tool : {&ntfscp, &ntfsresize, &ntfsclone})
        EXPECT_EQ(readAll(bundleDir + "/" + QFileInfo(tool->path()).fileName()), readAll(tool->path()));
    for (const char *item : {"BCD", "gptrefresh", "winclone.PERL"})
        EXPECT_EQ(file(item), item);

    // The volume comes first and the file to overwrite third. The source in between is left
    // unchecked.
    EXPECT_EQ(ntfscp.recordedArguments().value(0), "/dev/disk2s3");
    EXPECT_EQ(ntfscp.recordedArguments().value(2), "pagefile.sys");
    // 21474836480 bytes / 1024 * 1.25
    EXPECT_EQ(hdiutil.recordedRuns().value(0),
              (QStringList{"create", "-type", "SPARSEBUNDLE", "-layout", "NONE", "-size", "26214400k",
                           bundleDir + "/Windows"}));
    // The option -O takes the attached device as the target to overwrite, and the partition comes
    // last as the source; swapping the two would write over the original.
    EXPECT_EQ(ntfsclone.recordedArguments(), (QStringList{"-f", "-f", "-O", "/dev/disk9", "/dev/disk2s3"}));
    // The latest runs of hdiutil and diskutil are checked here, which shows that the capture ends
    // by detaching the image and mounting the volume again.
    EXPECT_EQ(hdiutil.recordedArguments(), (QStringList{"detach", "/dev/disk9"}));
    EXPECT_EQ(diskutil.recordedArguments(), (QStringList{"mount", "/dev/disk2s3"}));

    const QString scanning = "Scanning NTFS partition...", cloning = "Cloning NTFS partition...";
    // Percentages are cut to whole numbers: 45.10 becomes 45 and 95.50 becomes 95. Zero is not
    // reported, and 15.90 is dropped because 15.67 had already given 15. That leaves five
    // percentages among the steps.
    EXPECT_EQ(recorder.reports, (std::vector<Report>{step("Preparing to clone NTFS partition: /dev/disk2s3"),
                                                     step("Calculating partition size"),
                                                     step("Zeroing out pagefile.sys"),
                                                     step("Creating clone target"),
                                                     step("Mounting clone target"),
                                                     step("Starting clone operation"),
                                                     {45, scanning, true},
                                                     {95, scanning, true},
                                                     {100, scanning, true},
                                                     {15, cloning, true},
                                                     {100, cloning, true},
                                                     step("Completed clone; unmounting volumes")}));
    // A pause after each of the five percentages, on the manual clock.
    EXPECT_EQ(clock.monotonicMs(), 50);
}

TEST_F(WincloneTest, AFailedAttachLeavesTheVolumeUnmounted)
{
    // The one answer that differs from a good capture, so everything up to the attach still
    // succeeds.
    hdiutil.addAnswer("attach", {}, "hdiutil: attach failed - not a sparse bundle\n", 1);
    EXPECT_FALSE(captureOnWorker());
    EXPECT_EQ(bundle.lastError().code(), 1101);
    EXPECT_FALSE(ntfsclone.ran());
    // The latest diskutil run is still the info query, so no mount follows a failed attach, unlike
    // a failed clone.
    EXPECT_EQ(diskutil.recordedArguments(), (QStringList{"info", "/dev/disk2s3"}));
    EXPECT_EQ(recorder.reports.back(), step("Mounting clone target"));
}

TEST_F(WincloneTest, AFailedCloneStillDetachesAndRemounts)
{
    hdiutil.addAnswer("attach", "/dev/disk9\n");
    // The first failure also prints an ERROR line; the second shows itself by the exit status
    // alone. Both must end with the same error code and the same clean-up.
    const struct {
        QByteArray output;
        int status;
    } failures[] = {
        {"Scanning volume ...\nERROR(5): Read failed: Input/output error\n", 1},
        {"Scanning volume ...\n", 1},
    };
    for (const auto &f : failures) {
        SCOPED_TRACE(f.output.toStdString());
        ntfsclone.addAnswer("-f", f.output, {}, f.status);
        // Counts all hdiutil runs so far. The arguments checked below could otherwise be left over
        // from the previous round; the higher count shows that this round made runs of its own and
        // that its last one was the detach.
        const int detaches = hdiutil.recordedRuns().size();
        EXPECT_FALSE(captureOnWorker());
        EXPECT_EQ(bundle.lastError().code(), 1101);
        EXPECT_EQ(hdiutil.recordedArguments(), (QStringList{"detach", "/dev/disk9"}));
        EXPECT_GT(hdiutil.recordedRuns().size(), detaches);
        EXPECT_EQ(diskutil.recordedArguments(), (QStringList{"mount", "/dev/disk2s3"}));
        // Lets the next round build its image folder from nothing.
        QDir(bundleDir).removeRecursively();
    }
}

TEST_F(WincloneTest, NtfscloneLinesBecomeProgressOnceAStatusIsSet)
{
    struct Case {
        const char *name;
        QStringList lines;
        std::vector<std::pair<float, QString>> reports;
    };
    const QString scan = "Scanning NTFS partition...", clone = "Cloning NTFS partition...";
    // Brings the scan up to 95, one percent at a time, and notes the matching reports. The cases
    // after it add one more line to this common start.
    QStringList upTo95 = {"Scanning volume ..."};
    std::vector<std::pair<float, QString>> scanned;
    for (int p = 1; p <= 95; ++p) {
        upTo95 << QString(" %1.00 percent completed").arg(p);
        scanned.emplace_back(float(p), scan);
    }
    // Works on a copy, so the shared list stays at 95 entries for the next case.
    auto withNext = [&](int next, const QString &status) {
        auto reports = scanned;
        reports.emplace_back(float(next), status);
        return reports;
    };
    // After 95, a drop to 5 is taken as the start of the copy even with no line announcing it,
    // while 12 keeps the scanning text. A lower value is still reported; just a repeat of the last
    // whole number is skipped, as with 7.10 and 7.90. Decimals and the word "completed" are not
    // needed, but a percentage before any status line is ignored.
    const Case cases[] = {
        {"before any scan nothing counts", {" 12.00 percent completed", "40 percent"}, {}},
        {"5 after 95 starts the copy", upTo95 + QStringList{"  5.00 percent completed"}, withNext(5, clone)},
        {"12 after 95 is still the scan", upTo95 + QStringList{" 12.00 percent completed"},
         withNext(12, scan)},
        {"a value twice is reported once",
         {"Scanning volume ...", " 7.10 percent", " 7.90 percent", "8 percent"},
         {{7, scan}, {8, scan}}},
        {"zero and no number report nothing",
         {"Scanning", "  0.00 percent completed", "Accounting clusters ..."},
         {}},
    };
    // Serves just as the sender of the lines and is not started.
    core::ZUNOBaseTask task("ntfsclone");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The bundle remembers its status and last percentage between lines, so each case needs
        // one that has seen nothing.
        ZUNOWincloneBundle fresh(bundleDir, volume);
        ReportRecorder heard;
        fresh.setProgressDelegate(&heard);
        // Called directly on the main thread, so the reports are already there when the loop ends
        // and no worker or event loop is needed.
        for (const QString &line : c.lines)
            fresh.taskReceivedLine(task, line);
        std::vector<std::pair<float, QString>> got;
        for (const Report &r : heard.reports)
            got.emplace_back(r.progress, r.activity);
        EXPECT_EQ(got, c.reports);
    }
}

// The whole capture as root with the real stand-ins, dd and ntfs-3g: the partition is an
// image file or, where the kernel scans loop devices for partitions, a partition of one.
class WincloneCaptureTest : public PackagingTest {
protected:
    void SetUp() override
    {
        // A skip here in SetUp also keeps the test body from running, so the tests need no checks
        // of their own.
        ZUNO_SKIP_UNLESS_ROOT("loop devices and the NTFS tools");
        for (const char *tool : {"ntfsinfo", "ntfscp", "ntfsclone", "ntfsresize"}) {
            if (!QFileInfo::exists(platform::libexecDir() + "/ntfsprogs/" + tool))
                GTEST_SKIP() << "ntfs-3g's " << tool << " is not installed";
        }
        fakeTool("/usr/bin/sudo").setScript("shift; exec \"$@\"");
        // The remount would mount for real; only that run is a fake's.
        const QString real = platform::toolPath("/usr/sbin/diskutil");
        // The real path is looked up before this registration, because afterwards the lookup would
        // give the fake and the script would start itself. For "mount" the bracket test succeeds
        // and the fake prints its fixed answer; any other subcommand replaces the script with the
        // real tool.
        fakeTool("/usr/sbin/diskutil", "Volume mounted\n")
            .setScript(QByteArray("[ \"$1\" = mount ] || exec '") + real.toUtf8() + "' \"$@\"");
    }

    // Asks the file system for its cluster count, so it works on a partition and equally on the
    // clone's backing file.
    static qint64 clustersOf(const QString &partition)
    {
        ZUNONtfsVolume volume(partition);
        return volume.volumeInfo().value("volumeSizeInClusters").toLongLong();
    }

    // Runs on the calling thread and without a delegate. It both records a failure and returns it,
    // so a caller can choose between stopping and going on to its clean-up.
    bool capture(const QString &partition)
    {
        auto volume = std::make_shared<ZUNONtfsVolume>(partition);
        ZUNOWincloneBundle bundle(bundleDir, volume);
        const bool captured = bundle.clonePartition();
        EXPECT_TRUE(captured) << bundle.lastError().localizedDescription().toStdString();
        return captured;
    }

    bool makeNtfs(const QString &partition)
    {
        ZUNOTool mkntfs;
        // The force option -F is needed because the target may be a plain file, which mkntfs
        // otherwise refuses; -Q skips the slow clearing of the volume.
        mkntfs.runTool("/usr/sbin/mkntfs", {"-F", "-Q", "-q", partition});
        return mkntfs.lastError().isNull();
    }

    const QString bundleDir = path("images") + "/Windows.winclone";
    // The image folder holds its contents as one flat file, which the NTFS tools can read like a
    // partition.
    const QString backing = bundleDir + "/Windows.sparsebundle/data.img";
};

TEST_F(WincloneCaptureTest, AnImageFilePartitionIsCapturedWhole)
{
    const QString partition = writeDiskImage("ntfs.img", 64 << 20, false);
    ASSERT_TRUE(makeNtfs(partition));
    ASSERT_TRUE(capture(partition));
    // The partition is a file with no disk around it, so the boot code comes from the start of
    // that same file.
    EXPECT_EQ(readAll(bundleDir + "/boot.mbr"), readAll(partition).left(446));
    EXPECT_EQ(readAll(bundleDir + "/size"), QByteArray::number(4096LL * clustersOf(partition)));
    EXPECT_EQ(readAll(bundleDir + "/ntfsclone"),
              readAll(QFileInfo(platform::libexecDir() + "/ntfsprogs/ntfsclone").canonicalFilePath()));
    // The count is read from the file system inside the backing file, so it shows that a usable
    // NTFS volume arrived there and not merely a file of some length.
    EXPECT_EQ(clustersOf(backing), clustersOf(partition));
}

TEST_F(WincloneCaptureTest, APartitionOfALoopDeviceIsCaptured)
{
    const QString disk = writeDiskImage("disk.img", 64 << 20);
    ZUNOTool losetup;
    // With --show losetup prints the device it chose, and --partscan asks the kernel to look for
    // partitions on it.
    const QString device =
        losetup.runTool("/usr/sbin/losetup", {"--find", "--show", "--partscan", disk}).trimmed();
    if (!device.startsWith("/dev/loop"))
        GTEST_SKIP() << "no free loop device";
    const QString partition = device + "p1";
    // The kernel reads the partition table while losetup sets the device up, so sysfs lists
    // the partition, or none, at once; only its node may come a little later, from udev.
    const QString blockDevices = QStringLiteral("/sys/class/block/");
    const QString deviceName = QFileInfo(device).fileName();
    // If sysfs does not show even the device itself, its silence about the partition proves
    // nothing, so the test goes on to wait for the node.
    const bool listed =
        QFileInfo::exists(blockDevices + deviceName + "p1") || !QFileInfo::exists(blockDevices + deviceName);
    // The wait of up to two seconds is skipped when sysfs has already shown that the kernel found
    // no partition.
    const bool scanned = listed && zuno::testing::waitUntil([&] { return QFileInfo::exists(partition); },
                                                            std::chrono::seconds(2));
    if (scanned && makeNtfs(partition)) {
        // Expectations are used here instead of assertions, because an assertion would return at
        // once and leave the loop device attached.
        EXPECT_TRUE(capture(partition));
        // Compared with the start of the whole disk image, not of the partition, since the boot
        // code lies in the disk's first sector.
        EXPECT_EQ(readAll(bundleDir + "/boot.mbr"), readAll(disk).left(446));
        EXPECT_EQ(readAll(bundleDir + "/partitionid"), "0x07");
        EXPECT_EQ(clustersOf(backing), clustersOf(partition));
    }
    // A loop device outlives the process, so it is released before the skip below, which returns
    // from the test.
    losetup.runTool("/usr/sbin/losetup", {"--detach", device});
    if (!scanned)
        GTEST_SKIP() << "loop devices show no partitions here";
}
