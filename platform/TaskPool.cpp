#include "platform/TaskPool.h"

#include <algorithm>

namespace zuno::platform {

namespace {

// The work handed to the process's pool mostly waits (on a peer, a server, a child) and some of
// it lasts (a progress display's ticks, a background child's output): far more workers than
// cores, so that lasting work never starves the requests it waits for, and still a bound that
// a catalog of hundreds of items fetching their names cannot pass.
constexpr int kSharedPoolMinThreads = 64;

} // namespace

TaskPool::TaskPool(int maxThreads) : m_maxThreads(std::max(1, maxThreads)) {}

TaskPool::~TaskPool()
{
    {
        std::lock_guard lock(m_mutex);
        m_ending = true;
    }
    m_wake.notify_all();
    for (std::thread &thread : m_threads)
        thread.join();
}

TaskPool &TaskPool::shared()
{
    // Never destroyed: a static's end would join work that was let go, and an exit would wait
    // for it. Its workers end with the process.
    static TaskPool *const pool =
        new TaskPool(std::max(kSharedPoolMinThreads, int(std::thread::hardware_concurrency()) * 4));
    return *pool;
}

void TaskPool::run(std::function<void()> job)
{
    {
        std::lock_guard lock(m_mutex);
        m_line.push_back(std::move(job));
        if (m_idle < int(m_line.size()) && int(m_threads.size()) < m_maxThreads)
            m_threads.emplace_back([this] { serve(); });
    }
    m_wake.notify_one();
}

int TaskPool::threadCount() const
{
    std::lock_guard lock(m_mutex);
    return int(m_threads.size());
}

void TaskPool::serve()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        ++m_idle;
        m_wake.wait(lock, [this] { return m_ending || !m_line.empty(); });
        --m_idle;
        if (m_line.empty())
            return; // ending, and nothing left in line
        std::function<void()> job = std::move(m_line.front());
        m_line.pop_front();
        lock.unlock();
        job();
        // What the job captured goes here, on the worker, not under the pool's lock.
        job = nullptr;
        lock.lock();
    }
}

} // namespace zuno::platform
