#pragma once
// The agent's rescan timer: a tick every interval on the process's clock while it runs. Stopping
// or starting again makes a tick already pending void, so a stopped timer never ticks and a
// restarted one never ticks twice; a tick may stop its own timer.
//
// Threads: the main thread only.

#include <QObject>
#include <QtGlobal>
#include <functional>

namespace zuno::agent {

class AgentRescanTimer {
public:
    AgentRescanTimer(qint64 intervalMs, std::function<void()> tick)
        : m_intervalMs(intervalMs), m_tick(std::move(tick))
    {
    }

    // The first tick one interval from now; a running timer is replaced, never left beside it.
    void start();
    void stop();
    bool running() const { return m_running; }

private:
    void schedule(quint64 generation);

    qint64 m_intervalMs;
    std::function<void()> m_tick;
    bool m_running = false;
    // What a pending tick was scheduled under; a change makes it void.
    quint64 m_generation = 0;
    // The pending tick goes with the timer.
    QObject m_context;
};

} // namespace zuno::agent
