#pragma once
// Calls made on threads of their own, each waited for within a bound: how a test shows that
// code which calls out while it serves an object (a plug-in's answer, the destructor of a
// handle the object let go) does so with none of the object's locks held. Such code calls back
// through another thread, or waits for one that does; a lock still held there makes the call
// late instead of hanging the test. A late call goes on and is joined when the probe goes, so
// let go of the lock it waits for before then (allEnded() tells when every call has ended).

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace zuno::testing {

class CallsFromOtherThreads {
public:
    CallsFromOtherThreads() = default;
    ~CallsFromOtherThreads();
    CallsFromOtherThreads(const CallsFromOtherThreads &) = delete;
    CallsFromOtherThreads &operator=(const CallsFromOtherThreads &) = delete;

    // Runs call on a new thread and waits at most bound, stretched by the time scale, for its
    // end; whether it ended in time. Any thread.
    bool callWithin(std::function<void()> call, std::chrono::milliseconds bound = std::chrono::seconds(5));

    int made() const { return m_made.load(); }
    // The calls that had not ended when their bound passed.
    int late() const { return m_late.load(); }
    bool allEnded() const { return m_ended.load() == m_made.load(); }

private:
    mutable std::mutex m_mutex;
    std::vector<std::thread> m_threads;
    std::atomic<int> m_made{0};
    std::atomic<int> m_late{0};
    std::atomic<int> m_ended{0};
};

} // namespace zuno::testing
