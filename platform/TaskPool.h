#pragma once
// A bounded set of worker threads that run tracked tasks (platform/TrackedTask.h). A job waits
// in line while every worker is busy; workers are made as the line needs them, up to the bound,
// and then stay. The pool owns each thread it made and joins it when it goes, so no work it ran
// outlives it unseen. The process's own pool (shared()) lives until the process ends: work
// that its owner let go may still run while the process exits.
//
// A job never waits for a later job of its own pool: with every worker busy, that later job
// would never start.
//
// Threads: run() from any thread; the destructor from a thread the pool did not make.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace zuno::platform {

class TaskPool {
public:
    explicit TaskPool(int maxThreads);
    // Runs what is still in line, then joins every worker.
    ~TaskPool();
    TaskPool(const TaskPool &) = delete;
    TaskPool &operator=(const TaskPool &) = delete;

    // The process's pool, made on first use.
    static TaskPool &shared();

    // Queues job behind the jobs before it; never waits. The job catches its own exceptions.
    void run(std::function<void()> job);

    int maxThreads() const { return m_maxThreads; }
    // Workers made so far; never more than maxThreads().
    int threadCount() const;

private:
    void serve();

    const int m_maxThreads;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_line;
    std::vector<std::thread> m_threads;
    int m_idle = 0;
    bool m_ending = false;
};

} // namespace zuno::platform
