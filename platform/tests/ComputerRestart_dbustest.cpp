// The computer's restart against the fake login manager: the call it makes, and a refusal
// (polkit's answer when the user may not restart) coming back as the reason.
#include "platform/ComputerRestart.h"
#include "testing/FakeLogin1.h"
#include "testing/ScopedEnvironment.h"

#include <gtest/gtest.h>

using zuno::platform::requestComputerRestart;

namespace {

class ComputerRestart : public zuno::testing::FakeLogin1Test {};

TEST_F(ComputerRestart, AsksTheLoginManagerForAnInteractiveReboot)
{
    EXPECT_EQ(requestComputerRestart(), QString());

    const QList<zuno::testing::FakeLogin1::Call> calls = login1->managerCalls();
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].method, "Reboot");
    EXPECT_EQ(calls[0].arguments, QVariantList{true});
}

TEST_F(ComputerRestart, ARefusalOrNoLoginManagerGivesTheReason)
{
    callMock("AddMethod", {"org.freedesktop.login1.Manager", "Reboot", "b", "",
                           "raise dbus.exceptions.DBusException('Interactive authentication required.', "
                           "name='org.freedesktop.DBus.Error.AccessDenied')"});
    EXPECT_EQ(requestComputerRestart(), "Interactive authentication required.");

    zuno::testing::ScopedEnvironment environment;
    environment.set("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/zuno-test-bus");
    EXPECT_FALSE(requestComputerRestart().isEmpty());
}

} // namespace
