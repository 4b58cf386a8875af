#include "platform/TrackedTask.h"

#include "platform/Clock.h"
#include "platform/RunLoop.h"
#include "platform/TaskPool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace zuno::platform {

namespace {

// A bounded wait looks at the process's clock at least this often: a test's clock moves only
// when another thread moves it, and nothing tells the waiter.
constexpr qint64 kTrackedTaskClockLookMs = 50;

// The cancel mark of the task whose work runs on this thread.
thread_local const std::atomic<bool> *t_trackedTaskCancelled = nullptr;

} // namespace

struct TrackedTask::State {
    std::mutex mutex;
    // Told of the cancel, of the work's end and of each main-thread call's end.
    std::condition_variable changed;
    std::atomic<bool> cancelled{false};
    bool started = false;
    bool ended = false;
    // Until its start, or until a cancel before it takes it back.
    std::function<void(const Mark &)> work;
};

bool TrackedTask::Mark::isCancelled() const
{
    return m_state->cancelled.load();
}

bool TrackedTask::Mark::runOnMainThreadAndWait(std::function<void()> fn) const
{
    if (RunLoop::isMainThread()) {
        if (isCancelled())
            return false;
        fn();
        return true;
    }
    struct Call {
        bool started = false;
        bool done = false;
    };
    auto call = std::make_shared<Call>();
    // The call may come after the wait has ended (cancelled): it holds its own state then.
    RunLoop::runOnMainThread([state = m_state, call, fn = std::move(fn)] {
        {
            std::lock_guard lock(state->mutex);
            if (!state->cancelled.load())
                call->started = true;
        }
        if (call->started)
            fn();
        {
            std::lock_guard lock(state->mutex);
            call->done = true;
        }
        state->changed.notify_all();
    });
    State &state = *m_state;
    std::unique_lock lock(state.mutex);
    // Once fn has started, it may use what the work lent it: the wait lasts until it is done.
    state.changed.wait(lock, [&] { return call->done || (state.cancelled.load() && !call->started); });
    return call->started;
}

TrackedTask::TrackedTask(std::function<void(const Mark &mark)> work)
    : TrackedTask(TaskPool::shared(), std::move(work))
{
}

TrackedTask::TrackedTask(TaskPool &pool, std::function<void(const Mark &mark)> work)
    : m_state(std::make_shared<State>())
{
    m_state->work = std::move(work);
    pool.run([state = m_state] {
        std::function<void(const Mark &)> run;
        {
            std::lock_guard lock(state->mutex);
            if (state->cancelled.load())
                return; // cancelled while in line: the cancel released the work and ends it
            state->started = true;
            run = std::move(state->work);
        }
        t_trackedTaskCancelled = &state->cancelled;
        run(Mark(state));
        run = nullptr;
        t_trackedTaskCancelled = nullptr;
        {
            std::lock_guard lock(state->mutex);
            state->ended = true;
        }
        state->changed.notify_all();
    });
}

TrackedTask::~TrackedTask()
{
    if (m_letGo)
        return;
    cancel();
    // Work that ends its own task is ending already; it cannot wait for itself.
    if (t_trackedTaskCancelled != &m_state->cancelled)
        wait();
}

void TrackedTask::cancel()
{
    std::function<void(const Mark &)> unstarted;
    {
        std::lock_guard lock(m_state->mutex);
        m_state->cancelled.store(true);
        if (!m_state->started)
            unstarted = std::move(m_state->work);
    }
    // Released before the end is announced, as work that ran is.
    unstarted = nullptr;
    {
        std::lock_guard lock(m_state->mutex);
        if (!m_state->started)
            m_state->ended = true;
    }
    m_state->changed.notify_all();
}

bool TrackedTask::hasEnded() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->ended;
}

void TrackedTask::wait()
{
    std::unique_lock lock(m_state->mutex);
    m_state->changed.wait(lock, [&] { return m_state->ended; });
}

bool TrackedTask::waitFor(qint64 timeoutMs)
{
    Clock &clock = Clock::instance();
    const qint64 deadline = clock.monotonicMs() + timeoutMs;
    for (;;) {
        // The clock is read outside our lock: a test's clock has a lock of its own.
        const qint64 left = deadline - clock.monotonicMs();
        std::unique_lock lock(m_state->mutex);
        if (m_state->ended)
            return true;
        if (left <= 0)
            return false;
        m_state->changed.wait_for(lock, std::chrono::milliseconds(std::min(left, kTrackedTaskClockLookMs)),
                                  [&] { return m_state->ended; });
    }
}

void TrackedTask::letGo()
{
    m_letGo = true;
}

bool TrackedTask::currentIsCancelled()
{
    return t_trackedTaskCancelled && t_trackedTaskCancelled->load();
}

} // namespace zuno::platform
