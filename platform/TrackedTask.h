#pragma once
// Work on a thread of its own that its owner keeps track of: the owner may cancel it, wait
// for its end (also within a bound, on the process's clock) and, once a bound has run out,
// let it go. Nothing interrupts the work: a cancel only marks it, and the work reads the mark
// at its own checks (its Mark, or currentIsCancelled() in code that was not handed the mark,
// such as a host's callback). What the work and its owner share lives as long as either holds
// it, so work that was let go ends on its own later; it must then reach nothing of its owner's
// but through Mark::runOnMainThreadAndWait, which a cancel made on the main thread closes.
//
// Threads: the owner's calls come from the thread that made the task; the mark is for the
// work's thread.

#include <QtGlobal>
#include <functional>
#include <memory>
#include <thread>

namespace zuno::platform {

class TrackedTask {
    struct State;

public:
    // The work's side of its task.
    class Mark {
    public:
        bool isCancelled() const;
        // Runs fn on the main thread and waits for it, unless the task is cancelled before fn's
        // turn: then fn never runs and the wait ends at once. True when fn ran. A cancel made
        // on the main thread always comes before or after fn as a whole, so an owner on the
        // main thread that cancels before it goes is never reached through here afterwards.
        // fn catches its own exceptions.
        bool runOnMainThreadAndWait(std::function<void()> fn) const;

    private:
        friend class TrackedTask;
        explicit Mark(std::shared_ptr<State> state) : m_state(std::move(state)) {}
        std::shared_ptr<State> m_state;
    };

    // Starts work at once on a thread of its own. The work catches its own exceptions; what it
    // captured is released on its thread before its end is announced.
    explicit TrackedTask(std::function<void(const Mark &mark)> work);
    // Cancels work that still runs and waits for its end, unless it was let go.
    ~TrackedTask();
    TrackedTask(const TrackedTask &) = delete;
    TrackedTask &operator=(const TrackedTask &) = delete;

    void cancel();
    bool hasEnded() const;
    // Waits for the work's end for at most timeoutMs on Clock::instance(); true when it ended.
    bool waitFor(qint64 timeoutMs);
    // Leaves work that has not ended to end on its own: nothing waits for it any more.
    void letGo();

    // Whether the tracked task whose work runs on the calling thread was cancelled; false on
    // a thread that runs none.
    static bool currentIsCancelled();

private:
    std::shared_ptr<State> m_state;
    std::thread m_thread;
};

} // namespace zuno::platform
