/*
 * Checks that the name of the logged-in user follows seat0's active session, asking again after
 * each change made to the mocked login manager.
 */
#include "support/ZUNOSystemInformation.h"
#include "testing/FakeLogin1.h"

#include <gtest/gtest.h>

using namespace zuno::support;

namespace {

// The login manager faked by python3-dbusmock's logind template on the private bus.
class FakeLogin1 : public zuno::testing::FakeLogin1Test {};

} // namespace

TEST_F(FakeLogin1, NobodyWithoutASeatOrWithoutAnActiveSession)
{
    EXPECT_EQ(ZUNOSystemInformation().currentlyLoggedInUsername(), "");
    callMock("AddSeat", {"seat0"});
    const QString name = ZUNOSystemInformation().currentlyLoggedInUsername();
    // The seat now exists but has no session; callers get an empty string, not a null one.
    EXPECT_EQ(name, "");
    EXPECT_FALSE(name.isNull());
}

TEST_F(FakeLogin1, TheUserOfSeat0sActiveSession)
{
    // Active, but on another seat, so it must not count.
    callMock("AddSession", {"c2", "seat1", 0u, "ignored", true});
    EXPECT_EQ(ZUNOSystemInformation().currentlyLoggedInUsername(), "");
    callMock("AddSession", {"c1", "seat0", 65534u, "nobody", true});
    EXPECT_EQ(ZUNOSystemInformation().currentlyLoggedInUsername(), "nobody");
    // The newer active session on seat0 replaces "nobody" as the answer.
    callMock("AddSession", {"c3", "seat0", 0u, "root", true});
    EXPECT_EQ(ZUNOSystemInformation().currentlyLoggedInUsername(), "root");
}
