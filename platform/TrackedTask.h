#pragma once
// Work on a worker of a bounded pool (platform/TaskPool.h, the process's own unless told
// otherwise) that its owner keeps track of: the owner may cancel it, wait for its end (also
// within a bound, on the process's clock) and let it go. Work cancelled while it waits in the
// pool's line never starts. Nothing interrupts work that has started: a cancel only marks it,
// and the work reads the mark
// at its own checks (its Mark, or currentIsCancelled() in code that was not handed the mark,
// such as a host's callback). What the work and its owner share lives as long as either holds
// it, so work that was let go ends on its own later (the pool still runs it); it must then
// reach nothing of its owner's but through Mark::runOnMainThreadAndWait, which a cancel made
// on the main thread closes.
//
// Threads: the owner's calls come from the thread that made the task; the mark is for the
// work's thread. The work may end its own task (its owner's last handle went there): that end
// cancels and does not wait for itself.

#include <QtGlobal>
#include <functional>
#include <memory>

namespace zuno::platform {

class TaskPool;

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

    // Hands work to the pool, where it starts as soon as a worker is free. The work catches its
    // own exceptions; what it captured is released on its worker before its end is announced
    // (on the cancelling thread when a cancel came before its start).
    explicit TrackedTask(std::function<void(const Mark &mark)> work);
    TrackedTask(TaskPool &pool, std::function<void(const Mark &mark)> work);
    // Cancels work that still runs or waits and waits for its end, unless it was let go.
    ~TrackedTask();
    TrackedTask(const TrackedTask &) = delete;
    TrackedTask &operator=(const TrackedTask &) = delete;

    void cancel();
    bool hasEnded() const;
    // Waits for the work's end, started or not: for an owner whose work must all run.
    void wait();
    // Waits for the work's end for at most timeoutMs on Clock::instance(); true when it ended.
    bool waitFor(qint64 timeoutMs);
    // Leaves work that has not ended to end on its own: nothing waits for it any more.
    void letGo();

    // Whether the tracked task whose work runs on the calling thread was cancelled; false on
    // a thread that runs none.
    static bool currentIsCancelled();

private:
    std::shared_ptr<State> m_state;
    bool m_letGo = false;
};

} // namespace zuno::platform
