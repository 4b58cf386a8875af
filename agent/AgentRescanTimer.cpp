#include "agent/AgentRescanTimer.h"

#include "platform/Clock.h"

namespace zuno::agent {

void AgentRescanTimer::start()
{
    stop();
    m_running = true;
    schedule(m_generation);
}

void AgentRescanTimer::stop()
{
    ++m_generation;
    m_running = false;
}

void AgentRescanTimer::schedule(quint64 generation)
{
    platform::Clock::instance().singleShot(m_intervalMs, &m_context, [this, generation] {
        if (generation != m_generation)
            return;
        m_tick();
        if (generation == m_generation)
            schedule(generation);
    });
}

} // namespace zuno::agent
