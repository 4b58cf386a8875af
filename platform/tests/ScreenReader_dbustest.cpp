/*
 * Asks screenReaderActive on a private message bus with a fake accessibility bus that answers,
 * with none, and with one that is stalled. Without an answer the result is false.
 */
#include "platform/ScreenReader.h"
#include "testing/FakeA11yBus.h"
#include "testing/PrivateBus.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

using zuno::platform::screenReaderActive;
using zuno::testing::FakeA11yBus;

namespace {

using ScreenReaderOnBus = zuno::testing::PrivateBusTest;

} // namespace

TEST_F(ScreenReaderOnBus, FollowsTheStatusOfTheAccessibilityBus)
{
    FakeA11yBus a11y(bus.address());
    ASSERT_TRUE(a11y.isRegistered());
    EXPECT_FALSE(screenReaderActive());
    a11y.setScreenReaderEnabled(true);
    EXPECT_TRUE(screenReaderActive());
}

TEST_F(ScreenReaderOnBus, NoAccessibilityBusMeansNone)
{
    EXPECT_FALSE(screenReaderActive());
}

TEST_F(ScreenReaderOnBus, AnAccessibilityBusThatDoesNotAnswerMeansNone)
{
    FakeA11yBus a11y(bus.address());
    ASSERT_TRUE(a11y.isRegistered());
    // Enabled before the stall, so that a false result can come from the missing answer alone.
    a11y.setScreenReaderEnabled(true);
    a11y.stall();
    QElapsedTimer waited;
    waited.start();
    EXPECT_FALSE(screenReaderActive());
    // The bus's own time-out is 25 s; the question has one of its own far below it.
    EXPECT_LT(waited.elapsed(), 10000);
    // The earlier time-out is not remembered: the next question gets the real status.
    a11y.resume();
    EXPECT_TRUE(screenReaderActive());
}
