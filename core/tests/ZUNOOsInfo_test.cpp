/*
 * Tests how system name, version and build are read from a tool's output, how versions are split
 * and compared, and how file system figures and process owners are looked up. For sw_vers and ps
 * the tests put a fake tool in place, so the text to be parsed is known. File systems and process
 * owners are checked against the real system, with a forked child as a process of another user.
 * Tracing is switched off around some calls and must be switched on again after them.
 */
#include "core/ZUNOOsInfo.h"
#include "core/ZUNOProcessInfo.h"
#include "platform/ToolMap.h"
#include "platform/Trace.h"
#include "testing/FakeSystemTool.h"
#include "testing/TempRoot.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zuno::core;
using zuno::ZUNOError;
using zuno::platform::overrideTool;
using zuno::testing::FakeSystemTool;

namespace {

class OsInfoTest : public zuno::testing::TempRootTest {
protected:
    // Makes a fake sw_vers that prints the given output. The counter gives a folder of its own to
    // each fake in a test, bin-1, bin-2 and so on; callers keep the returned object while the tool
    // is in use.
    FakeSystemTool swVers(const QByteArray &output)
    {
        return FakeSystemTool(root.path() + QStringLiteral("/bin-") + QString::number(++m_fakes),
                              QStringLiteral("/usr/bin/sw_vers"), output);
    }

private:
    int m_fakes = 0;
};

} // namespace

TEST_F(OsInfoTest, UpdateReadsTheThreeLabels)
{
    struct Case {
        const char *name;
        QByteArray output;
        const char *osName, *osVersion, *osBuild;
    };
    // The value is what follows the label, without the tabs or spaces around it. The second case
    // also has no line end after its last value.
    const Case cases[] = {
        {"the usual lines", "ProductName:\tMac OS X\nProductVersion:\t10.9.5\nBuildVersion:\t13F34\n",
         "Mac OS X", "10.9.5", "13F34"},
        {"the stand-in's lines",
         "ProductName:  Debian GNU/Linux \nProductVersion: 10.10.5\nBuildVersion: 6.1.0-18-amd64",
         "Debian GNU/Linux", "10.10.5", "6.1.0-18-amd64"},
        // A missing label gives the output's first line.
        {"a missing label", "ProductName:\tDebian\nBuildVersion:\t6.1\n", "Debian", "ProductName:\tDebian",
         "6.1"},
    };
    for (const Case &c : cases) {
        const FakeSystemTool tool = swVers(c.output);
        ZUNOOsInfo info;
        // Nothing is read until update is called. The comparison holds for a null text as well as
        // an empty one.
        EXPECT_EQ(info.osVersion(), "");
        info.update();
        EXPECT_EQ(info.osName(), QString::fromUtf8(c.osName)) << c.name;
        EXPECT_EQ(info.osVersion(), QString::fromUtf8(c.osVersion)) << c.name;
        EXPECT_EQ(info.osBuild(), QString::fromUtf8(c.osBuild)) << c.name;
        // The tool must be run without arguments, since its whole output is parsed.
        EXPECT_TRUE(tool.fake().recordedArguments().isEmpty()) << c.name;
    }
}

TEST_F(OsInfoTest, AToolThatCannotBeRunLeavesNullTexts)
{
    // Points the tool at a path that does not exist, so that starting it fails.
    overrideTool(QStringLiteral("/usr/bin/sw_vers"), root.path() + QStringLiteral("/missing/sw_vers"));
    ZUNOOsInfo info;
    info.update();
    // A null replacement takes the override away again, before the results are looked at.
    overrideTool(QStringLiteral("/usr/bin/sw_vers"), QString());
    // Asks for null and not just empty, which tells a tool that failed to run from one that
    // printed an empty value.
    EXPECT_TRUE(info.osName().isNull());
    EXPECT_TRUE(info.osVersion().isNull());
    EXPECT_TRUE(info.osBuild().isNull());
}

TEST_F(OsInfoTest, NumericSystemVersion)
{
    struct Case {
        QByteArray version;
        uint major, minor, bugFix;
    };
    // A version without a third part gets 0 there, and a text that is no version gives 10.0.0.
    const Case cases[] = {
        {"10.10.5", 10, 10, 5}, {"10.4.11", 10, 4, 11}, // whole numbers from 10.4 on
        {"10.3.9", 10, 3, 9},                           // binary-coded decimal before
        {"10.9", 10, 9, 0},     {"ten", 10, 0, 0},      // cannot be told
    };
    zuno::platform::setTraceEnabled(false);
    for (const Case &c : cases) {
        const FakeSystemTool tool =
            swVers("ProductName:\tX\nProductVersion:\t" + c.version + "\nBuildVersion:\t1\n");
        // Declared inside the loop so that a number left from the previous case cannot pass for a
        // result.
        uint major = 0, minor = 0, bugFix = 0;
        ZUNOOsInfo::getSystemVersionMajor(&major, &minor, &bugFix);
        EXPECT_EQ(major, c.major) << c.version.constData();
        EXPECT_EQ(minor, c.minor) << c.version.constData();
        EXPECT_EQ(bugFix, c.bugFix) << c.version.constData();
        ZUNOOsInfo::getSystemVersionMajor(nullptr, &minor, nullptr); // only what is asked for
    }
    zuno::platform::setTraceEnabled(true);

    uint major = 0, minor = 0, bugFix = 0;
    // The hex digits are read as decimal ones: 0x10 means 10 and not 16, then 3 and 9 take one
    // digit each. A bug fix number of 11 does not fit in one digit, which is why 10.4.11 needs
    // whole numbers.
    ZUNOOsInfo::systemVersionFromBcd(0x1039, &major, &minor, &bugFix);
    EXPECT_EQ(QList<uint>({major, minor, bugFix}), QList<uint>({10, 3, 9}));
}

TEST(ZUNOOsInfo, IsVersionAtLeast)
{
    // Parts compare as numbers, so 10.10 is at least 10.8, and 11 passes 10.15.7 on its first
    // part. Unlike ZUNOValidateIP::compare, a missing part counts as 0: 10.8 satisfies 10.8.0, and
    // an empty version satisfies 0 but not 10.6.
    const struct {
        const char *version, *minimum;
        bool atLeast;
    } cases[] = {
        {"10.10", "10.8", true},  {"10.8", "10.8.0", true}, {"10.7.5", "10.8", false},
        {"10.6.8", "10.6", true}, {"10.5", "10.6", false},  {"10.8", "10.8", true},
        {"", "10.6", false},      {"", "0", true},          {"11", "10.15.7", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ZUNOOsInfo::isVersion(QString::fromLatin1(c.version), QString::fromLatin1(c.minimum)),
                  c.atLeast)
            << c.version << " >= " << c.minimum;
}

TEST_F(OsInfoTest, FileSystemAttributesAreKeptAfterTheFirstSuccess)
{
    ZUNOOsInfo info;
    ZUNOError error;
    zuno::platform::setTraceEnabled(false);
    // The failure comes first on purpose: it fills in the error and must not be kept, or the next
    // call on the same object could not succeed.
    EXPECT_TRUE(info.fileSystemAttributesForPath(root.path() + QStringLiteral("/missing"), &error).isEmpty());
    zuno::platform::setTraceEnabled(true);
    EXPECT_EQ(error.domain(), "NSPOSIXErrorDomain");
    EXPECT_EQ(error.code(), ENOENT);

    const QVariantMap first = info.fileSystemAttributesForPath(root.path());
    ASSERT_FALSE(first.isEmpty());
    EXPECT_GT(first.value(NSFileSystemSize).toULongLong(), 0u);
    EXPECT_LE(first.value(NSFileSystemFreeSize).toULongLong(), first.value(NSFileSystemSize).toULongLong());
    // The path no longer matters after a success: even a missing one gets the kept attributes.
    EXPECT_EQ(info.fileSystemAttributesForPath(root.path() + QStringLiteral("/missing")), first);
    EXPECT_EQ(info.fileSystemSize(), first.value(NSFileSystemSize).toULongLong());
}

TEST_F(OsInfoTest, OwnerOfAProcess)
{
    EXPECT_EQ(ZUNOProcessInfo::currentProcessId(), qint64(getpid()));
    // The effective user is the one that counts as the owner of this process.
    const passwd *me = getpwuid(geteuid());
    ASSERT_NE(me, nullptr);
    EXPECT_EQ(ZUNOProcessInfo::userNameForProcessId(getpid()), QString::fromLocal8Bit(me->pw_name));

    // A child that dropped to nobody is owned by nobody; once reaped it has no owner.
    if (geteuid() == 0) {
        // The child reports through this pipe once it has changed its ids; without that wait the
        // parent might still find it owned by root.
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(ready[0]);
            // The group has to go first, because after setuid the process no longer has the right
            // to change it.
            const bool dropped = setgid(65534) == 0 && setuid(65534) == 0;
            (void)!write(ready[1], dropped ? "y" : "n", 1);
            // Keeps the child alive while its owner is looked up; it ends by the SIGKILL below.
            pause();
            _exit(0);
        }
        // With the parent's write end closed, read returns 0 instead of waiting forever if the
        // child dies before it writes.
        close(ready[1]);
        char dropped = 0;
        ASSERT_EQ(read(ready[0], &dropped, 1), 1);
        close(ready[0]);
        EXPECT_EQ(dropped, 'y');
        // Where user 65534 has no entry in the user database, the number itself is expected as the
        // name.
        const passwd *nobody = getpwuid(65534);
        EXPECT_EQ(ZUNOProcessInfo::userNameForProcessId(child),
                  nobody ? QString::fromLocal8Bit(nobody->pw_name) : QStringLiteral("65534"));
        kill(child, SIGKILL);
        // A killed child keeps its process entry until it is waited for, so the lookup after this
        // line needs the wait.
        waitpid(child, nullptr, 0);
        EXPECT_TRUE(ZUNOProcessInfo::userNameForProcessId(child).isNull());
    }
    // Neither 0 nor -1 names a single process, so both give a null name.
    EXPECT_TRUE(ZUNOProcessInfo::userNameForProcessId(0).isNull());
    EXPECT_TRUE(ZUNOProcessInfo::userNameForProcessId(-1).isNull());
}

TEST_F(OsInfoTest, PsIsRunForTheRawProcessData)
{
    const FakeSystemTool ps(root.path(), QStringLiteral("/bin/ps"), "USER PID\nroot 1234\n");
    // The line break between header and row stays, and the one at the end is removed.
    EXPECT_EQ(ZUNOProcessInfo::getOsInfoRawDataForProcessId(1234), "USER PID\nroot 1234");
    // The process id must arrive as an argument of its own, in this order.
    EXPECT_EQ(ps.fake().recordedArguments(), QStringList({"u", "-p", "1234"}));
}
