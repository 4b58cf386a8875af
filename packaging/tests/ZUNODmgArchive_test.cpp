// Disk images against a fake hdiutil: the command lines sent, progress from "PERCENT:"
// lines, the mount's property list, and the build from a folder or a device volume.

#include "core/ZUNOFileManager.h"
#include "core/ZUNOLocalTask.h"
#include "packaging/ZUNODmgArchive.h"
#include "packaging/tests/PackagingTest.h"
#include "platform/PropertyList.h"

#include <gtest/gtest.h>

using namespace zuno;
using namespace zuno::packaging;
using namespace zuno::packaging::tests;
using zuno::testing::FakeTool;

namespace {

// The first entry is the whole disk, with the partition scheme and no mount point; the second is
// the mounted slice. The blank and the brackets in the volume name would show up any quoting or
// pattern matching on the path.
const QByteArray kMountPlist = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>system-entities</key>
	<array>
		<dict>
			<key>content-hint</key><string>Apple_partition_scheme</string>
			<key>dev-entry</key><string>/dev/disk3</string>
			<key>potentially-mountable</key><false/>
		</dict>
		<dict>
			<key>content-hint</key><string>Apple_HFS</string>
			<key>dev-entry</key><string>/dev/disk3s1</string>
			<key>mount-point</key><string>/Volumes/Tools [v2]</string>
			<key>potentially-mountable</key><true/>
		</dict>
	</array>
</dict>
</plist>
)";

// Here a slice is listed without its whole disk, so this list can supply a volume path but no new
// whole-disk device.
const QByteArray kSliceOnlyPlist = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>system-entities</key><array>
<dict><key>content-hint</key><string>Apple_HFS</string><key>dev-entry</key><string>/dev/disk4s1</string>
<key>mount-point</key><string>/Volumes/Other</string></dict>
</array></dict></plist>
)";

class ZUNODmgArchiveTest : public PackagingTest {
protected:
    // The fake is installed while the fixture is constructed, before the test body makes an
    // archive. Answers added for a first argument are used in turn, and the last one repeats for
    // further runs.
    const FakeTool &hdiutil = fakeTool("/usr/bin/hdiutil");
};

} // namespace

TEST_F(ZUNODmgArchiveTest, ProgressLinesFillTheRunningStep)
{
    // The step runs from 20 to 30, so a percentage p is reported as 20 + p * (30 - 20) / 100: 50
    // gives 25 and 12.5 gives 21.25. The value ends at the next colon, and -1 is not clamped but
    // gives 19.9. Text that is no number counts as 0 and reports 20, while an empty value reports
    // nothing. The prefix is matched with its case.
    const struct {
        QString line;
        std::vector<float> reported;
    } cases[] = {
        {"PERCENT:50", {25}},
        {"PERCENT:100.000000", {30}},
        {"PERCENT:-1.000000", {19.9f}},
        {"PERCENT:12.5:extra", {21.25f}},
        {"PERCENT:abc", {20}},
        {"PERCENT:", {}},
        {"Percent:50", {}},
        {"created: /tmp/x.dmg", {}},
    };
    // The task serves as the sender of the lines and is not started; the lines are passed straight
    // to the handler.
    core::ZUNOLocalTask task("/bin/true");
    for (const auto &c : cases) {
        // A fresh archive for each line keeps one case's progress out of the next.
        ZUNODmgArchive image;
        RecordingDelegate delegate;
        image.setDelegate(&delegate);
        image.setDefaultActivity("Working");
        image.setCurrentProgress(20);
        image.setDestinationProgress(30);
        image.taskReceivedLine(task, c.line);
        std::vector<ArchiveEvent> expected;
        for (const float percent : c.reported)
            expected.push_back(progress(image, percent, "Working"));
        EXPECT_EQ(delegate.events, expected) << c.line.toStdString();
    }
}

TEST_F(ZUNODmgArchiveTest, MountReadsTheVolumeAndTheDeviceFromThePropertyList)
{
    // The progress lines come ahead of the property list in the same output, so mount has to
    // report them and still parse the XML that follows.
    hdiutil.addAnswer("mount", "PERCENT:-1.000000\nPERCENT:50\n" + kMountPlist);
    ZUNODmgArchive image(path("a.dmg"));
    RecordingDelegate delegate;
    image.setDelegate(&delegate);
    EXPECT_EQ(image.mount(), "/Volumes/Tools [v2]");
    EXPECT_EQ(hdiutil.recordedArguments(), (QStringList{"mount", "-puppetstrings", "-plist", path("a.dmg")}));
    EXPECT_EQ(image.volumePath(), "/Volumes/Tools [v2]");
    // The device is that of the partition scheme entry, the whole disk, although the volume is
    // mounted from /dev/disk3s1.
    EXPECT_EQ(image.devicePath(), "/dev/disk3");
    // The last component of the mount point becomes the archive's name.
    EXPECT_EQ(image.archiveName(), "Tools [v2]");
    EXPECT_EQ(image.mountInfo().value("system-entities").toList().size(), 2);
    // No step range was set, so percentages pass through unscaled, including the -1 that hdiutil
    // sends while it has no figure.
    EXPECT_EQ(delegate.events, (std::vector<ArchiveEvent>{progress(image, -1, "Mounting DMG archive"),
                                                          progress(image, 50, "Mounting DMG archive")}));
}

TEST_F(ZUNODmgArchiveTest, AMountWithoutAPropertyListAnswersNoneAndKeepsTheLastMount)
{
    // The three answers serve the three mounts in turn: a good list, a failure by status, and a
    // success without a property list.
    hdiutil.addAnswer("mount", kMountPlist);
    hdiutil.addAnswer("mount", "", "hdiutil: mount failed - image not recognized\n", 1);
    hdiutil.addAnswer("mount", "/dev/disk5\tApple_HFS\t/Volumes/Plain\n");
    ZUNODmgArchive image(path("a.dmg"));
    ASSERT_EQ(image.mount(), "/Volumes/Tools [v2]");
    const QVariantMap first = image.mountInfo();

    EXPECT_TRUE(image.mount().isNull());
    // The message was sent to the error output with nothing on the standard output, and it still
    // ends up in lastOutput, without its line break.
    EXPECT_EQ(image.lastOutput(), "hdiutil: mount failed - image not recognized");
    EXPECT_FALSE(image.lastError().isNull());
    EXPECT_EQ(image.mountInfo(), first);

    // The run itself succeeded, so there is no error even though nothing could be read. Callers
    // have to test the returned path, not lastError.
    EXPECT_TRUE(image.mount().isNull());
    EXPECT_TRUE(image.lastError().isNull());
    EXPECT_EQ(image.mountInfo(), first);
}

TEST_F(ZUNODmgArchiveTest, MountInfoKeepsWhatANewListDoesNotNameAndDetachTakesTheLastEntry)
{
    hdiutil.addAnswer("detach", "\"disk4\" unmounted.\n\"disk4\" ejected.\n");
    ZUNODmgArchive image;
    image.setMountInfo(platform::propertyListFromData(kMountPlist).toMap());
    // The second list has no partition scheme entry, so the device of the first list stays, while
    // the volume path and the name are replaced. The archive then describes a mix of both lists.
    image.setMountInfo(platform::propertyListFromData(kSliceOnlyPlist).toMap());
    EXPECT_EQ(image.devicePath(), "/dev/disk3");
    EXPECT_EQ(image.volumePath(), "/Volumes/Other");
    EXPECT_EQ(image.archiveName(), "Other");
    EXPECT_TRUE(image.detach());
    // Detaching goes by the last entry of the current list, /dev/disk4s1, and not by devicePath,
    // which still says /dev/disk3.
    EXPECT_EQ(hdiutil.recordedArguments(), (QStringList{"detach", "/dev/disk4s1"}));

    // An empty map clears the stored list but not the volume path taken from it. With no entry
    // left, detach fails without running hdiutil, so the run count stays at 1.
    image.setMountInfo({});
    EXPECT_TRUE(image.mountInfo().isEmpty());
    EXPECT_EQ(image.volumePath(), "/Volumes/Other");
    EXPECT_FALSE(image.detach()) << "nothing to detach";
    EXPECT_EQ(hdiutil.runCount(), 1);
}

TEST_F(ZUNODmgArchiveTest, UnmountDetachesWhenHdiutilSaysSoAndReportsBothSteps)
{
    hdiutil.addAnswer("mount", kMountPlist);
    hdiutil.addAnswer("unmount", "\"/Volumes/Tools [v2]\" unmounted successfully.\n");
    hdiutil.addAnswer("detach", "\"disk3\" unmounted.\n\"disk3\" ejected.\n");
    ZUNODmgArchive image(path("a.dmg"));
    ASSERT_FALSE(image.mount().isNull());
    RecordingDelegate delegate;
    // The delegate is set after the mount, so the events below belong to the unmount alone.
    image.setDelegate(&delegate);
    EXPECT_TRUE(image.unmount());
    const QList<QStringList> runs = hdiutil.recordedRuns();
    // Run 0 is the mount. The unmount names the mount point, and the detach that follows names the
    // device of the last entry, the mounted slice.
    ASSERT_EQ(runs.size(), 3);
    EXPECT_EQ(runs[1], (QStringList{"unmount", "/Volumes/Tools [v2]"}));
    EXPECT_EQ(runs[2], (QStringList{"detach", "/dev/disk3s1"}));
    // Both steps report 0 before and 100 after, so the progress falls back to 0 when the detach
    // begins.
    EXPECT_EQ(delegate.events, (std::vector<ArchiveEvent>{
                                   progress(image, 0, "Unmounting DMG archive"),
                                   progress(image, 100, "Unmounting DMG archive"),
                                   progress(image, 0, "Detaching DMG archive"),
                                   progress(image, 100, "Detaching DMG archive"),
                               }));

    // The earlier unmount answer is used up, so the next run gets this one. The archive still
    // knows its volume path and can ask again.
    hdiutil.addAnswer("unmount", "hdiutil: unmount failed - Resource busy\n", {}, 1);
    EXPECT_FALSE(image.unmount());
    // The three earlier runs and the failed unmount make 4; a detach would have made 5.
    EXPECT_EQ(hdiutil.runCount(), 4) << "no detach after a failed unmount";
}

TEST_F(ZUNODmgArchiveTest, EmptyImagesAreAtLeastAMegabyte)
{
    // The limit lies at 512 kilobytes: anything below is raised to 1024k, and from 512 on the
    // number is sent as given. So 511 becomes 1024k while 512 stays 512k.
    const struct {
        quint64 kilobytes;
        QString size;
    } cases[] = {{0, "1024k"}, {100, "1024k"}, {511, "1024k"}, {512, "512k"}, {8200, "8200k"}};
    hdiutil.addAnswer("create", "created: /x.dmg\n");
    for (const auto &c : cases) {
        ZUNODmgArchive image(path("e.dmg"));
        image.setArchiveName("Scratch");
        EXPECT_TRUE(image.createEmptyArchive(c.kilobytes));
        EXPECT_EQ(hdiutil.recordedArguments(),
                  (QStringList{"create", path("e.dmg"), "-type", "UDIF", "-fs", "HFS+", "-size", c.size,
                               "-volname", "Scratch", "-puppetstrings"}))
            << c.kilobytes;
    }
}

TEST_F(ZUNODmgArchiveTest, FolderSizeIsDuBlocksAsRootPlusRoom)
{
    // The first number of du's output is added to a fixed room of 15728640 blocks: 2048 + 15728640
    // = 15730688, and the suffix b tells hdiutil that these are 512-byte sectors. Leading blanks
    // are skipped. If du fails or prints nothing, the size is the room alone.
    const struct {
        QByteArray output;
        int status;
        QString size;
    } cases[] = {
        {"2048\t/x\n", 0, "15730688b"},
        {"  7 /x\n", 0, "15728647b"},
        {"du: cannot access '/x': No such file or directory\n", 1, "15728640b"},
        {"", 0, "15728640b"},
    };
    for (const auto &c : cases) {
        // Faking du again replaces the tool for this case, so each case has its own output and
        // exit status.
        const FakeTool &du = fakeTool("/usr/bin/du", c.output, {}, c.status);
        ZUNODmgArchive image;
        EXPECT_EQ(image.calculateFolderSize("/x"), c.size) << c.output.toStdString();
        EXPECT_EQ(du.recordedArguments(), (QStringList{"-sL", "/x"}));
    }
    // The authorization's backend saw one execution for each of the four cases.
    EXPECT_EQ(backend.executions.size(), 4) << "du runs as root";
}

TEST_F(ZUNODmgArchiveTest, FolderBuildSendsItsOptionsAndScansOnlyACreatedImage)
{
    fakeTool("/usr/bin/du", "2048\t/src\n");
    const FakeTool &asr = fakeTool("/usr/sbin/asr", "asr: Successfully scanned image\n");
    hdiutil.addAnswer("create", "PERCENT:50.000000\ncreated: /out.dmg\n");
    hdiutil.addAnswer("create", "hdiutil: create failed - File exists\n", {}, 1);
    // The flag drives two things: the image format and, because the answers come in this order,
    // the outcome. The compressed build gets the successful create and the read-only one gets the
    // failure.
    for (const bool compress : {true, false}) {
        ZUNODmgArchive image(path("out.dmg"));
        RecordingDelegate delegate;
        image.setDelegate(&delegate);
        image.setCompressDiskImage(compress);
        image.setShouldScanImage(true);
        image.setContentRootPath(path("src"));
        image.setArchiveName("Tools [v2]");
        EXPECT_EQ(image.build(), compress);
        // The name is an argument of its own and needs no quoting. The size is du's 2048 blocks
        // plus the fixed room.
        EXPECT_EQ(hdiutil.recordedArguments(),
                  (QStringList{"create", path("out.dmg"), "-srcfolder", path("src"), "-volname", "Tools [v2]",
                               "-gid", "20", "-mode", "755", "-puppetstrings", "-format",
                               compress ? "UDZO" : "UDRO", "-size", "15730688b"}));
        if (compress) {
            // The completed event comes before the scan, so a delegate can still receive progress
            // after it. The scan has no percentage and reports -1.
            EXPECT_EQ(delegate.events,
                      (std::vector<ArchiveEvent>{started(image), progress(image, 50, "Creating DMG archive"),
                                                 completed(image),
                                                 progress(image, -1, "Scanning for Restore...")}));
            // After a scan, lastOutput holds asr's text and no longer that of hdiutil.
            EXPECT_EQ(image.lastOutput(), "asr: Successfully scanned image");
        } else {
            EXPECT_EQ(delegate.events, (std::vector<ArchiveEvent>{started(image), failed(image)}));
            EXPECT_EQ(image.lastOutput(), "hdiutil: create failed - File exists");
        }
    }
    // One run in all: the failed build asked for a scan too and did not get one.
    EXPECT_EQ(asr.recordedRuns(), (QList<QStringList>{{"--imagescan", path("out.dmg")}}));
}

TEST_F(ZUNODmgArchiveTest, DeviceBuildImagesTheVolumesDeviceUnmountedByForceWhenNeeded)
{
    const QString volume = "/";
    // The device depends on the machine, so it is looked up here and the test is skipped where
    // there is none. diskutil and hdiutil are fakes, so the root volume is not really unmounted.
    const QString device = core::ZUNOFileManager::deviceForVolumePath(volume);
    if (device.isEmpty())
        GTEST_SKIP() << "nothing is mounted at /";
    const FakeTool &du = fakeTool("/usr/bin/du", "100\tdev\n");
    const FakeTool &diskutil = fakeTool("/usr/sbin/diskutil");
    // The first unmount fails and the second answer serves the forced one; both match because
    // answers go by the first argument.
    diskutil.addAnswer("unmount", "", "Unmount of disk failed: at least one volume could not be unmounted\n",
                       1);
    diskutil.addAnswer("unmount", "Volume unmounted\n");
    hdiutil.addAnswer("create", "created: /dev.dmg\n");
    ZUNODmgArchive image(path("dev.dmg"));
    image.setDeviceSource(true);
    image.setContentRootPath(volume);
    EXPECT_TRUE(image.build());
    // The order matters: a polite unmount, force after its failure, and a mount at the end so that
    // the volume is not left unmounted after the build.
    EXPECT_EQ(diskutil.recordedRuns(),
              (QList<QStringList>{{"unmount", device}, {"unmount", "force", device}, {"mount", device}}));
    EXPECT_EQ(du.recordedArguments(), (QStringList{"-sL", device}));
    // 100 blocks from du plus the room of 15728640 give 15728740b. No archive name was set, so
    // -volname is left out.
    EXPECT_EQ(hdiutil.recordedArguments(),
              (QStringList{"create", path("dev.dmg"), "-srcdevice", device, "-gid", "20", "-mode", "755",
                           "-puppetstrings", "-format", "UDRO", "-size", "15728740b"}));
}

TEST_F(ZUNODmgArchiveTest, DeviceBuildOfAFolderThatIsNoVolumeKeepsThePath)
{
    fakeTool("/usr/bin/du", "1\t/x\n");
    const FakeTool &diskutil = fakeTool("/usr/sbin/diskutil");
    hdiutil.addAnswer("create", "hdiutil: create failed - no such device\n", {}, 1);
    ZUNODmgArchive image(path("dev.dmg"));
    image.setDeviceSource(true);
    // No device is found for this folder, so no unmount is sent and -srcdevice receives the path
    // as it was set.
    image.setContentRootPath(path("plain"));
    EXPECT_FALSE(image.build());
    EXPECT_EQ(diskutil.recordedRuns(), (QList<QStringList>{{"mount"}}));
    EXPECT_EQ(hdiutil.recordedArguments().mid(0, 4),
              (QStringList{"create", path("dev.dmg"), "-srcdevice", path("plain")}));
}

TEST_F(ZUNODmgArchiveTest, ExtractionCopiesTheVolumeAndUnmountsEvenAfterAFailedCopy)
{
    const QString volume = path("Volumes/Tools [v2]");
    // The fake mounts nothing, so the volume's content is laid out as real files, and the property
    // list is changed to point at them.
    root.writeFile("Volumes/Tools [v2]/App/run", "x");
    root.writeFile("Volumes/Tools [v2]/.Trashes/x", "x");
    QByteArray plist = kMountPlist;
    plist.replace("/Volumes/Tools [v2]", volume.toUtf8());
    hdiutil.addAnswer("mount", plist);
    hdiutil.addAnswer("unmount", "\"x\" unmounted successfully.\n");
    hdiutil.addAnswer("detach", "\"disk3\" unmounted.\n");
    ZUNODmgArchive image(path("a.dmg"));
    RecordingDelegate delegate;
    image.setDelegate(&delegate);
    image.setContentRootPath(path("out"));
    EXPECT_TRUE(image.extract());
    // The volume's .Trashes folder does not appear among the extracted items.
    EXPECT_EQ(itemsBelow(path("out")), (QStringList{"App", "App/run"}));
    // The copy goes from -1 straight to 100, without values in between. The clean-up, unmount and
    // detach come before completed, so the volume is already released when the delegate hears of
    // the end.
    EXPECT_EQ(delegate.events, (std::vector<ArchiveEvent>{
                                   started(image),
                                   progress(image, -1, "Copying files from DMG"),
                                   progress(image, 100, "Copying files from DMG"),
                                   progress(image, 85, "Cleaning up source..."),
                                   progress(image, 0, "Unmounting DMG archive"),
                                   progress(image, 100, "Unmounting DMG archive"),
                                   progress(image, 0, "Detaching DMG archive"),
                                   progress(image, 100, "Detaching DMG archive"),
                                   completed(image),
                               }));

    // Copying into a file fails; the unmount still runs and the copy's error stays.
    root.writeFile("blocker", "x");
    // A folder cannot be created below a regular file, which makes the copy fail even for root.
    image.setContentRootPath(path("blocker/out"));
    delegate.events.clear();
    EXPECT_FALSE(image.extract());
    EXPECT_EQ(hdiutil.recordedArguments(), (QStringList{"detach", "/dev/disk3s1"}));
    // The unmount and detach succeed after the failed copy and must not overwrite its error, which
    // is the one the user needs to see.
    EXPECT_EQ(image.lastError().domain(), core::ZUNOFileManagerErrorDomain);
    EXPECT_EQ(delegate.events.back(), failed(image));
}
