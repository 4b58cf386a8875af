#pragma once
// The calling thread's event loop, one pass at a time, and hops to the main thread.

#include <functional>
#include <memory>

class QObject;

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

    // Whether a caller already on the main thread has fn run at once or queued like the others.
    enum class Hop { Later, NowOnMain };

    // Runs fn on the main thread while context lives: fn is dropped when context (a main-thread
    // object) is deleted before fn's turn.
    static void post(const QObject *context, std::function<void()> fn, Hop hop = Hop::Later);
    // The same for an owner held by shared pointers: fn runs only while liveness can be locked,
    // and the owner is held for it there, so its last handle may go on the main thread.
    static void post(std::weak_ptr<const void> liveness, std::function<void()> fn, Hop hop = Hop::Later);
};

} // namespace zuno::platform
