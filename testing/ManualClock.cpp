/*
 * Keeps time as a start date plus elapsed milliseconds, with pending timers beside it under one
 * mutex. Sleeping is advancing, and advancing runs the due callbacks on the caller's thread.
 */
#include "testing/ManualClock.h"

#include <algorithm>

namespace zuno::testing {

ManualClock::ManualClock(const QDateTime &start) : m_start(start)
{
    Clock::install(this);
}

ManualClock::~ManualClock()
{
    Clock::install(nullptr);
}

qint64 ManualClock::monotonicMs() const
{
    std::lock_guard lock(m_mutex);
    return m_elapsed;
}

QDateTime ManualClock::now() const
{
    std::lock_guard lock(m_mutex);
    return m_start.addMSecs(m_elapsed);
}

void ManualClock::sleepMs(qint64 ms)
{
    advance(ms);
}

void ManualClock::singleShot(qint64 ms, QObject *context, std::function<void()> fn)
{
    std::lock_guard lock(m_mutex);
    // A negative delay counts as 0. Such a timer still waits for the next advance, though
    // advance(0) is enough.
    m_timers.push_back(
        Timer{m_elapsed + std::max<qint64>(ms, 0), context, context != nullptr, std::move(fn)});
}

void ManualClock::advance(qint64 ms)
{
    qint64 target = 0;
    {
        std::lock_guard lock(m_mutex);
        target = m_elapsed + std::max<qint64>(ms, 0);
    }
    for (;;) {
        Timer timer;
        {
            std::lock_guard lock(m_mutex);
            auto next = std::min_element(m_timers.begin(), m_timers.end(),
                                         [](const Timer &a, const Timer &b) { return a.due < b.due; });
            if (next == m_timers.end() || next->due > target) {
                m_elapsed = target;
                return;
            }
            timer = std::move(*next);
            m_timers.erase(next);
            m_elapsed = std::max(m_elapsed, timer.due);
        }
        // Runs unlocked, so a callback can read the clock or add a timer, which this loop also
        // runs if due by target. A timer whose context is gone is dropped.
        if (!timer.hasContext || timer.context)
            timer.fn();
    }
}

} // namespace zuno::testing
