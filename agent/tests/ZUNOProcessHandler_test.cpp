#include "agent/ZUNOProcessHandler.h"
#include "agent/tests/AgentTestKit.h"
#include "agent/tests/RestrictionFakes.h"

#include <gtest/gtest.h>

using namespace zuno;
using namespace zuno::agent;

namespace {

class ProcessHandler : public testkit::OsVersionTest {
protected:
    testkit::RecordingSignal signal;
};

// Before 10.9 the process manager is asked for a serial number, which no process has here:
// every version ends the process with the identity-checked SIGKILL.
TEST_F(ProcessHandler, EndsTheExaminedProcessOnEveryVersion)
{
    const struct {
        const char *version;
        bool beforeTenNine;
    } cases[] = {{"10.8", true}, {"10.8.5", true}, {"10.9", false}, {"10.10.5", false}};
    const platform::ProcessIdentity examined{1, 2, 3};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.version);
        setOsVersion(c.version);
        signal.kills.clear();
        ZUNOProcessHandler handler(42, {5, 6}, examined, signal);
        EXPECT_EQ(handler.isOsVesionLessThanTenNine(), c.beforeTenNine);
        EXPECT_TRUE(handler.isProcessSerialNumberEmpty());
        handler.killRunningProcess();
        ASSERT_EQ(signal.kills.size(), 1);
        EXPECT_EQ(signal.kills.first().first, 42);
        EXPECT_EQ(signal.kills.first().second, examined);
    }
}

TEST_F(ProcessHandler, ExaminesThePidItIsGivenAndNeverSignalsAnUnexaminedOne)
{
    ZUNOProcessHandler byPid(42, {}, signal);
    byPid.killRunningProcess();
    ASSERT_EQ(signal.kills.size(), 1);
    EXPECT_EQ(signal.kills.first().second, signal.currentIdentity);

    signal.examinable = false;
    ZUNOProcessHandler gone(43, {}, signal);
    gone.killRunningProcess();
    ZUNOProcessHandler unexamined(44, {}, std::nullopt, signal);
    unexamined.killRunningProcess();
    EXPECT_EQ(signal.kills.size(), 1);
}

} // namespace
