#pragma once
// The calling thread's event loop, one pass at a time, and hops to the main thread.

#include <functional>

namespace zuno::platform {

class RunLoop {
public:
    // Handles what is pending on the calling thread's event loop and returns. Works on
    // QThreads and on plain threads (an event dispatcher is made for them on first use).
    static void runOnce();

    // Runs fn on the main thread later; never waits.
    static void runOnMainThread(std::function<void()> fn);

    // Runs fn on the main thread and waits for it; runs it at once when already there.
    static void runOnMainThreadAndWait(std::function<void()> fn);

    static bool isMainThread();
};

} // namespace zuno::platform
