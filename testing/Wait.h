#pragma once
// The one way a test waits: turn the calling thread's event loop until a condition holds or
// a deadline in wall-clock time passes. Never wait by a count of loop turns. Every bound a
// test waits for is stretched by one time scale (ZUNO_TEST_TIME_SCALE, docs/ENVIRONMENT.md),
// which a slow or busy machine sets above 1; a condition that holds still ends a wait at once.

#include <chrono>
#include <functional>

namespace zuno::testing {

// Runs the calling thread's event loop (posted events, timers, D-Bus replies) until
// condition() is true or timeout, stretched by the time scale, has passed. Returns the
// condition's last value, so a test writes ASSERT_TRUE(waitUntil(...)) and the deadline shows
// as a failure, not a hang. The default deadline is for a machine busy with a parallel build
// and the whole suite beside it: a condition that holds ends the wait at once, so only a
// failure waits it out.
bool waitUntil(const std::function<bool()> &condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(30));

// The factor every bound of the tests is stretched by: ZUNO_TEST_TIME_SCALE, a number of at
// least 1 (digits, a point and digits: "2", "1.5"), 1 when unset or empty. Read once; any other
// value ends the program with status 2 and a message naming it.
double timeScale();

// bound stretched by the time scale, for a bound that does not go through waitUntil: a child
// program's own time-out, a deadline of a test's own loop; scaledMsecs for Qt's waits that take
// milliseconds (QProcess::waitForFinished).
std::chrono::milliseconds scaled(std::chrono::milliseconds bound);
int scaledMsecs(std::chrono::milliseconds bound);

} // namespace zuno::testing
