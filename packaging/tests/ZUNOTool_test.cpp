// The tool runner: its three run modes against fake tools and the fake privilege backend,
// the sudo fall-back, line delivery in the privileged mode, the field helpers, and the
// sparse image's command lines.

#include "core/ZUNOBaseTask.h"
#include "core/ZUNOTaskDelegate.h"
#include "packaging/ZUNOSparseImage.h"
#include "packaging/ZUNOTool.h"
#include "packaging/tests/PackagingTest.h"
#include "platform/ToolMap.h"

#include <gtest/gtest.h>

using namespace zuno;
using namespace zuno::packaging;
using namespace zuno::packaging::tests;
using zuno::testing::FakeTool;

namespace {

// Stores the sender's command path with each line, at the same index in both lists, so a test can
// tell which tool a line came from.
class LineRecorder : public core::ZUNOTaskDelegate {
public:
    void taskReceivedLine(core::ZUNOBaseTask &task, const QString &line) override
    {
        commands.append(task.commandPath());
        lines.append(line);
    }
    QStringList commands;
    QStringList lines;
};

class ZUNOToolTest : public PackagingTest {
protected:
    ZUNOToolTest() { tool.setTaskDelegate(&recorder); }

    // Declared before the tool, which holds its address, so that it is destroyed after the tool.
    LineRecorder recorder;
    ZUNOTool tool;
};

} // namespace

TEST_F(ZUNOToolTest, EachModeRunsTheMappedToolItsOwnWay)
{
    const FakeTool &sudo = fakeTool("/usr/bin/sudo");
    const FakeTool &diskutil = fakeTool("/usr/sbin/diskutil", "info text\n");
    const QString mapped = platform::toolPath("/usr/sbin/diskutil");
    // In mode 3 the fake backend really starts the tool, so the plain fake counts a run as well.
    // In mode 2 the fake sudo does not pass its arguments on, so diskutil itself stays idle. Modes
    // 0 and 4 lie outside the known range and run nothing.
    const struct {
        int mode;
        bool ranPlain, ranSudo, ranPrivileged;
    } cases[] = {
        {1, true, false, false},  {2, false, true, false},  {3, true, false, true},
        {0, false, false, false}, {4, false, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        // The fakes keep counting over all the cases, so each case compares against the counts
        // taken just before its run.
        const int plainRuns = diskutil.runCount();
        const int sudoRuns = sudo.runCount();
        backend.executions.clear();

        tool.runTool("/usr/sbin/diskutil", c.mode, {"info", "/dev/sdb1"});

        EXPECT_EQ(diskutil.runCount() > plainRuns, c.ranPlain);
        EXPECT_EQ(sudo.runCount() > sudoRuns, c.ranSudo);
        if (c.ranSudo) {
            // With -n sudo fails instead of prompting, which would hang a run without a terminal.
            // It is handed the mapped path, not the path the caller named.
            EXPECT_EQ(sudo.recordedArguments(), (QStringList{"-n", mapped, "info", "/dev/sdb1"}));
        }
        if (c.ranPrivileged) {
            EXPECT_EQ(backend.executions, (QList<QStringList>{{mapped, "info", "/dev/sdb1"}}));
            // Untrimmed, as read from the stream.
            EXPECT_EQ(tool.lastCommandOutput(), "info text\n");
        } else {
            EXPECT_TRUE(backend.executions.isEmpty());
        }
        // A plain run trims its output: "info text\n" arrives without the line break that the
        // privileged mode keeps.
        if (c.ranPlain && !c.ranPrivileged) {
            EXPECT_EQ(tool.lastCommandOutput(), "info text");
        }
        // The same tool object ran mode 3 just before mode 0, so a null output here also shows
        // that an earlier run's output is cleared.
        if (!c.ranPlain && !c.ranSudo) {
            EXPECT_TRUE(tool.lastCommandOutput().isNull());
        }
        EXPECT_TRUE(tool.lastError().isNull());
    }
}

TEST_F(ZUNOToolTest, AMissingToolRunsNothingAndSaysSo)
{
    // The missing file is reported the same way in all three modes, and the last check shows that
    // no authorization is requested for it.
    for (int mode : {1, 2, 3}) {
        SCOPED_TRACE(mode);
        tool.runTool(path("nowhere/tool"), mode, {"x"});
        EXPECT_TRUE(tool.lastCommandOutput().isNull());
        EXPECT_EQ(tool.lastError().code(), 1101);
        EXPECT_EQ(tool.lastError().localizedDescription(),
                  QStringLiteral("Command-line tool does not exist: '%1'").arg(path("nowhere/tool")));
    }
    EXPECT_TRUE(recorder.lines.isEmpty());
    EXPECT_TRUE(backend.requests.isEmpty());
}

TEST_F(ZUNOToolTest, AFailedPlainRunKeepsTheOutputAndTheTasksError)
{
    fakeTool("/usr/sbin/fdisk", "partial\n", "fdisk: broken\n", 1);
    // Exit status 1 does not discard what the tool had already printed; callers must look at
    // lastError to learn of the failure.
    EXPECT_FALSE(tool.runTool("/usr/sbin/fdisk", {"-d", "/dev/sdb"}).isEmpty());
    EXPECT_EQ(tool.lastError().code(), 1101);
}

TEST_F(ZUNOToolTest, SudoWantingAPasswordFallsBackToTheAuthorization)
{
    const FakeTool &sudo = fakeTool("/usr/bin/sudo");
    fakeTool("/bin/dd", "1+0 records in\n");
    for (const QByteArray &complaint : {QByteArray("sudo: sorry, a password is required to run sudo\n"),
                                        QByteArray("sudo: a password is required\n")}) {
        SCOPED_TRACE(complaint.toStdString());
        // Keyed on the first argument, so it answers the -n run. The complaint goes to the error
        // stream with status 1, in either of two wordings.
        sudo.addAnswer("-n", {}, complaint, 1);
        const int sudoRuns = sudo.runCount();
        backend.executions.clear();

        // The line break at the end marks the result as that of the privileged run, since a sudo
        // run would have trimmed it. The counts show one try with sudo followed by one authorized
        // run.
        EXPECT_EQ(tool.runAdminTool("/bin/dd", {"if=a", "of=b"}), "1+0 records in\n");
        EXPECT_EQ(sudo.runCount(), sudoRuns + 1);
        EXPECT_EQ(backend.executions.size(), 1);
    }
}

TEST_F(ZUNOToolTest, AdminRunsChooseTheirWayByThePassword)
{
    const FakeTool &sudo = fakeTool("/usr/bin/sudo", "done\n");
    fakeTool("/bin/dd");

    // Without a password the run goes to sudo, and its output is trimmed from "done\n" to "done".
    EXPECT_EQ(tool.runAdminTool("/bin/dd", {}), "done");
    EXPECT_TRUE(backend.executions.isEmpty());

    tool.setUsername("admin");
    tool.setPassword("secret");
    tool.runAdminTool("/bin/dd", {});
    // Still 1 from the first run: once a password is set, sudo is not tried and the backend is
    // used directly.
    EXPECT_EQ(sudo.runCount(), 1);
    EXPECT_EQ(backend.executions.size(), 1);
}

TEST_F(ZUNOToolTest, AFailedPrivilegedStartEndsTheRunWithItsError)
{
    const FakeTool &dd = fakeTool("/bin/dd");
    // Makes the backend refuse to start the tool, so there is neither a run nor any output to
    // return, and the error is the one sign of what happened.
    backend.executeStatus = -60007;
    tool.runTool("/bin/dd", ZUNOTool::AuthorizedRun, {});
    EXPECT_FALSE(dd.ran());
    EXPECT_EQ(tool.lastError().code(), 1101);
    EXPECT_TRUE(tool.lastCommandOutput().isNull());
}

TEST_F(ZUNOToolTest, PrivilegedOutputReachesTheDelegateLineByLine)
{
    fakeTool("/usr/sbin/ntfsclone", "a\nb\n");
    tool.runTool("/usr/sbin/ntfsclone", ZUNOTool::AuthorizedRun, {});
    // The text after the final line break counts as a line too, so "a\nb\n" delivers a closing
    // empty line.
    EXPECT_EQ(recorder.lines, (QStringList{"a", "b", ""}));
    EXPECT_EQ(recorder.commands.value(0), platform::toolPath("/usr/sbin/ntfsclone"));
}

TEST(ToolLineSplitter, LinesSpanningChunksArriveWhole)
{
    // Carriage return, line feed and U+2028 each end a line. They are not paired, so "x\r\ny" has
    // an empty line in the middle. A piece without an end waits for the next chunk: " 15.6" and "7
    // percent completed\r" make one line. Even with no chunks at all, one empty line comes out.
    const struct {
        QStringList chunks;
        QStringList lines;
    } cases[] = {
        {{"a\nb\n"}, {"a", "b", ""}},
        {{" 15.6", "7 percent completed\r"}, {" 15.67 percent completed", ""}},
        {{"Scanning\r 1.00 percent\r 2.0", "0 percent\r"},
         {"Scanning", " 1.00 percent", " 2.00 percent", ""}},
        {{"x\r\ny"}, {"x", "", "y"}},
        {{QString("p") + QChar(0x2028) + "q"}, {"p", "q"}},
        {{}, {""}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.chunks.join("|").toStdString());
        // A new splitter for each case, because it carries the unfinished line from one feed to
        // the next.
        ToolLineSplitter splitter;
        QStringList lines;
        for (const QString &chunk : c.chunks)
            lines += splitter.feed(chunk);
        // Hands over whatever follows the last separator, which is empty when the text ended with
        // one.
        lines.append(splitter.finish());
        EXPECT_EQ(lines, c.lines);
    }
}

TEST(ZUNOToolFields, FieldsComeFromNameColonValueLines)
{
    const QStringList info = {
        "   Device Node:              /dev/disk2s3",
        "   Mount Point:              /Volumes/BOOTCAMP",
        "   Volume Name:              Time: 12:30",
        "Cluster Size: 4096 bytes",
        "No colon here",
    };
    EXPECT_EQ(ZUNOTool::findStringField("Mount Point", info), "/Volumes/BOOTCAMP");
    // The value runs from the first colon to the next one, so "Time: 12:30" is cut to "Time".
    EXPECT_EQ(ZUNOTool::findStringField("Volume Name", info), "Time");
    // The name occurs in the last line, but that line has no colon and so no value; the result is
    // null, as for an absent name.
    EXPECT_TRUE(ZUNOTool::findStringField("No colon", info).isNull());
    EXPECT_TRUE(ZUNOTool::findStringField("Absent", info).isNull());
    // Reads the leading number of the value, "4096 bytes" giving 4096. The two lines below show
    // that 0 stands both for a value that is no number and for a field that is absent.
    EXPECT_EQ(ZUNOTool::findIntegerField("Cluster Size", info), 4096);
    EXPECT_EQ(ZUNOTool::findIntegerField("Device Node", info), 0);
    EXPECT_EQ(ZUNOTool::findIntegerField("Absent", info), 0);

    // Matches the text anywhere in the line and returns the line whole, with its indentation.
    EXPECT_EQ(ZUNOTool::findLineIn(info, "BOOTCAMP"), info.at(1));
    EXPECT_TRUE(ZUNOTool::findLineIn(info, "absent").isNull());
    // Indexes count from 0, so 2 picks the third piece. Pieces are trimmed, and an index past the
    // end gives null, not an empty string.
    EXPECT_EQ(ZUNOTool::extractLineValue("2048,41943040,0x07,*", ",", 2), "0x07");
    EXPECT_EQ(ZUNOTool::extractLineValue(" a , b ", ",", 1), "b");
    EXPECT_TRUE(ZUNOTool::extractLineValue("a,b", ",", 2).isNull());
}

class ZUNOSparseImageTest : public PackagingTest {
protected:
    const FakeTool &hdiutil = fakeTool("/usr/bin/hdiutil");
    ZUNOSparseImage image{path("images"), "Windows"};
};

TEST_F(ZUNOSparseImageTest, CreateAsksForTheSizeInKilobytes)
{
    // The request names images/Windows without a suffix, while the answer, and later attach, use
    // the name with .sparsebundle. The size argument is already in kilobytes, so 2048 becomes
    // "2048k".
    hdiutil.addAnswer("create", "created: " + path("images/Windows.sparsebundle").toUtf8() + "\n");
    EXPECT_TRUE(image.createImageWithSize(2048));
    EXPECT_EQ(hdiutil.recordedArguments(), (QStringList{"create", "-type", "SPARSEBUNDLE", "-layout", "NONE",
                                                        "-size", "2048k", path("images/Windows")}));

    // Replaces the earlier answer for the same subcommand, so an identical request now fails.
    hdiutil.addAnswer("create", {}, "hdiutil: create failed - no space\n", 1);
    EXPECT_FALSE(image.createImageWithSize(2048));
}

TEST_F(ZUNOSparseImageTest, AttachAndDetachFollowTheDevice)
{
    // Attach learns the device from this printed line, and detach must later name that same
    // device. The -nomount option attaches the image without mounting a file system from it.
    hdiutil.addAnswer("attach", "/dev/loop7\n");
    hdiutil.addAnswer("detach", "\"loop7\" unmounted.\n\"loop7\" ejected.\n");

    ASSERT_TRUE(image.attach());
    EXPECT_EQ(hdiutil.recordedArguments(),
              (QStringList{"attach", "-nomount", path("images/Windows.sparsebundle")}));
    EXPECT_TRUE(image.isAttached());
    EXPECT_EQ(image.devicePath(), "/dev/loop7");

    ASSERT_TRUE(image.detach());
    EXPECT_EQ(hdiutil.recordedArguments(), (QStringList{"detach", "/dev/loop7"}));
    EXPECT_FALSE(image.isAttached());
    EXPECT_TRUE(image.devicePath().isNull());
}

TEST_F(ZUNOSparseImageTest, UnexpectedAnswersLeaveTheStateAlone)
{
    // The second case needs this path to exist, since it is printed in place of a device.
    const QString backing = root.writeFile("images/Windows.sparsebundle/data.img", {});
    // The two answers differ just in their text: an error message must not be taken for a device
    // path.
    const struct {
        QByteArray answer;
        bool attached;
    } attaches[] = {
        {"hdiutil: attach failed - no such image\n", false},
        {backing.toUtf8() + "\n", true}, // no loop device: the backing file stands in
    };
    for (const auto &c : attaches) {
        SCOPED_TRACE(c.answer.toStdString());
        // A new image for each answer keeps the cases apart and leaves the fixture's image
        // unattached for the second half.
        ZUNOSparseImage fresh(path("images"), "Windows");
        hdiutil.addAnswer("attach", c.answer);
        EXPECT_EQ(fresh.attach(), c.attached);
        EXPECT_EQ(fresh.isAttached(), c.attached);
    }

    hdiutil.addAnswer("attach", "/dev/loop3\n");
    ASSERT_TRUE(image.attach());
    // A failed detach must keep the device path, since the image is still attached and a later
    // detach has to name it.
    hdiutil.addAnswer("detach", "hdiutil: detach failed - busy\n", {}, 1);
    EXPECT_FALSE(image.detach());
    EXPECT_TRUE(image.isAttached());
    EXPECT_EQ(image.devicePath(), "/dev/loop3");
}
