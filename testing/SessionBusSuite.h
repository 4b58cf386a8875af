#pragma once
// A GoogleTest fixture whose tests share one private bus standing in for the session bus,
// started once for the suite: a test program that starts programs on the bus pays for one
// daemon, and its tests stay independent. Fails each test when the bus did not start.

#include "testing/PrivateBus.h"

#include <gtest/gtest.h>

namespace zuno::testing {

class SessionBusSuiteTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_bus = new PrivateBus(PrivateBus::SessionBus); }
    static void TearDownTestSuite()
    {
        delete s_bus;
        s_bus = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(s_bus && s_bus->isRunning()) << "dbus-daemon did not start"; }

    static inline PrivateBus *s_bus = nullptr;
};

} // namespace zuno::testing
