/*
 * Checks what ZBEnvironmentInfo reports about the machine and the process, and its two checks that
 * throw on an old system or a user other than root. The fixture's computerName and setOsVersion
 * feed in chosen values, while architecture and ids are compared with what the system itself
 * answers. The computer name is cached between calls, so a changed source shows only after
 * invalidateCachedData.
 */
#include "agent/tests/AgentTestKit.h"
#include "platform/ZUNOException.h"
#include "support/ZUNOSystemInformation.h"
#include "testing/ManualClock.h"
#include "testing/Unprivileged.h"

#include <QProcess>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace zuno;
using namespace zuno::agent;

namespace {

using EnvironmentInfo = testkit::OsVersionTest;

} // namespace

TEST_F(EnvironmentInfo, ComputerNameFallbacks)
{
    const struct {
        const char *machine;
        const char *configured;
        const char *expected;
    } cases[] = {
        {"Alice's Mac", "alice-host", "Alice's Mac"},
        {" \t", "alice-host", "alice-host"},
        {"", "", "No Name"},
        {"", " ", "No Name"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected);
        computerName.machine = c.machine;
        computerName.configured = c.configured;
        // Without this the second row would still get "Alice's Mac" from the first. That row also
        // shows that a machine name of blanks alone counts as missing.
        ZBEnvironmentInfo::invalidateCachedData();
        EXPECT_EQ(ZBEnvironmentInfo::getComputerName(), c.expected);
    }
    // "No Name" is cached like any name, until the cache is invalidated.
    computerName.machine = "Renamed";
    EXPECT_EQ(ZBEnvironmentInfo::getComputerName(), "No Name");
    ZBEnvironmentInfo::invalidateCachedData();
    EXPECT_EQ(ZBEnvironmentInfo::getComputerName(), "Renamed");
}

TEST_F(EnvironmentInfo, OsChecksCompareNumbersPartByPart)
{
    // A text comparison would put 10.10 below 10.7 and fail the first row; as numbers, the minor
    // part 10 is above both 7 and 8.
    const struct {
        const char *version;
        bool lion;
        bool mountainLion;
    } cases[] = {
        {"10.10", true, true},
        {"10.8.0", true, true},
        {"10.7.5", true, false},
        {"10.6.8", false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.version);
        setOsVersion(c.version);
        EXPECT_EQ(ZBEnvironmentInfo::isLionOrGreater(), c.lion);
        EXPECT_EQ(ZBEnvironmentInfo::isMountainLionOrGreater(), c.mountainLion);
    }
    // Relies on the loop's last row having left the version at 10.6.8, so a row added after it
    // changes what is tested here.
    try {
        ZBEnvironmentInfo::supportedOSCheck();
        ADD_FAILURE() << "10.6.8 passed the check";
    } catch (const ZUNOException &exception) {
        EXPECT_EQ(exception.name(), "ZUNO OS Version");
        EXPECT_EQ(exception.reason(), "This application must be run on Mac OS X v10.7.0 or later.");
    }
}

TEST_F(EnvironmentInfo, RootCheck)
{
    EXPECT_EQ(ZBEnvironmentInfo::uidCheck(), ::getuid());
    EXPECT_EQ(ZBEnvironmentInfo::isRunningAsRoot(), ::getuid() == 0);
    EXPECT_FALSE(ZBEnvironmentInfo::isElevatedForSessionUser());
    if (::geteuid() != 0)
        GTEST_SKIP() << "the refusal is checked as a user that root drops to";
    EXPECT_NO_THROW(ZBEnvironmentInfo::rootCheck());
    // The outcome comes back as a number: 1 if nothing was thrown, 2 for a wrong name or reason, 0
    // for the expected refusal.
    const int refused = zuno::testing::runUnprivileged([] {
        try {
            ZBEnvironmentInfo::rootCheck();
            return 1;
        } catch (const ZUNOException &exception) {
            return exception.name() == "ZUNO Root User" &&
                           exception.reason() == "This application must be run as root. Try the sudo command."
                       ? 0
                       : 2;
        }
    });
    EXPECT_EQ(refused, 0);
}

TEST_F(EnvironmentInfo, ArchitectureAndTime)
{
    QProcess uname;
    uname.start("/usr/bin/uname", {"-m"});
    ASSERT_TRUE(uname.waitForFinished());
    EXPECT_EQ(ZBEnvironmentInfo::getArchitectureType(),
              QString::fromUtf8(uname.readAllStandardOutput()).trimmed());

    // The fixed clock lets the time be compared exactly, in whole seconds since the epoch.
    zuno::testing::ManualClock clock(QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC));
    EXPECT_EQ(ZBEnvironmentInfo::currentTime(), 1700000000);
    EXPECT_EQ(ZBEnvironmentInfo::getProcessId(), ::getpid());
    ZBEnvironmentInfo::setApplicationLocation("/usr/local/zuno/bin/zunoAgent");
    EXPECT_EQ(ZBEnvironmentInfo::applicationLocation(), "/usr/local/zuno/bin/zunoAgent");
}
