/*
 * Starts each call on a thread of its own, waits on a promise that the thread fulfils, and keeps
 * the thread for the destructor to join.
 */
#include "testing/CallsFromOtherThreads.h"

#include "testing/Wait.h"

#include <future>
#include <memory>

namespace zuno::testing {

CallsFromOtherThreads::~CallsFromOtherThreads()
{
    std::vector<std::thread> threads;
    {
        // Held only to take the threads out; the joins, which can last as long as a late call, run
        // without it.
        std::lock_guard lock(m_mutex);
        threads.swap(m_threads);
    }
    for (std::thread &thread : threads)
        thread.join();
}

bool CallsFromOtherThreads::callWithin(std::function<void()> call, std::chrono::milliseconds bound)
{
    // Shared with the thread, because a late call fulfils the promise after this function has
    // returned.
    auto ended = std::make_shared<std::promise<void>>();
    std::future<void> end = ended->get_future();
    ++m_made;
    {
        std::lock_guard lock(m_mutex);
        m_threads.emplace_back([this, call = std::move(call), ended] {
            call();
            // Counted before the promise is set, so that a caller who got true finds this call
            // already in allEnded().
            ++m_ended;
            ended->set_value();
        });
    }
    if (end.wait_for(scaled(bound)) == std::future_status::ready)
        return true;
    ++m_late;
    return false;
}

} // namespace zuno::testing
