#include "catalog/engine/OVResponseTimer.h"

#include "platform/Clock.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>

#include <mutex>

namespace ovane {

struct OVResponseTimer::State {
    std::mutex mutex;
    quint64 generation = 0;
    bool running = false;
    qint64 periodMs = 0;
    std::function<void()> onExpiry;
};

namespace {

void schedule(const std::shared_ptr<OVResponseTimer::State> &state, QObject *context, quint64 generation,
              qint64 periodMs)
{
    std::weak_ptr<OVResponseTimer::State> weak = state;
    zuno::platform::Clock::instance().singleShot(periodMs, context, [weak, context, generation] {
        const auto state = weak.lock();
        if (!state)
            return;
        qint64 period = 0;
        {
            std::lock_guard lock(state->mutex);
            if (!state->running || state->generation != generation)
                return;
            period = state->periodMs;
        }
        // The next period starts at the expiry, as with any repeating timer.
        schedule(state, context, generation, period);
        state->onExpiry();
    });
}

} // namespace

OVResponseTimer::OVResponseTimer(std::function<void()> onExpiry)
    : m_state(std::make_shared<State>()), m_context(new QObject)
{
    m_state->onExpiry = std::move(onExpiry);
    if (auto *app = QCoreApplication::instance())
        m_context->moveToThread(app->thread());
}

OVResponseTimer::~OVResponseTimer()
{
    stop();
    // On its own thread the context goes at once: a posted deletion would deadlock when the
    // item ends while the application drops its pending events at exit.
    if (m_context->thread() == QThread::currentThread())
        delete m_context;
    else
        m_context->deleteLater();
}

void OVResponseTimer::start(qint64 periodMs)
{
    quint64 generation = 0;
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->running)
            return;
        m_state->running = true;
        m_state->periodMs = periodMs;
        generation = ++m_state->generation;
    }
    schedule(m_state, m_context, generation, periodMs);
}

void OVResponseTimer::stop()
{
    std::lock_guard lock(m_state->mutex);
    m_state->running = false;
    ++m_state->generation;
}

bool OVResponseTimer::isRunning() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->running;
}

} // namespace ovane
