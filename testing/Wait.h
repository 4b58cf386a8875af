#pragma once
// The one way a test waits: turn the calling thread's event loop until a condition holds or
// a deadline in wall-clock time passes. Never wait by a count of loop turns.

#include <chrono>
#include <functional>

namespace zuno::testing {

// Runs the calling thread's event loop (posted events, timers, D-Bus replies) until
// condition() is true or timeout has passed. Returns the condition's last value, so a test
// writes ASSERT_TRUE(waitUntil(...)) and the deadline shows as a failure, not a hang. The
// default deadline is for a machine busy with a parallel build and the whole suite beside it:
// a condition that holds ends the wait at once, so only a failure waits it out.
bool waitUntil(const std::function<bool()> &condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(30));

} // namespace zuno::testing
