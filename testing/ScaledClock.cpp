/*
 * Multiplies real elapsed time for whoever reads the clock, and divides delays by the same factor
 * before handing them to the real clock.
 */
#include "testing/ScaledClock.h"

#include <algorithm>

namespace zuno::testing {

ScaledClock::ScaledClock(qint64 speedUp)
    : m_speedUp(std::max<qint64>(speedUp, 1)), m_start(QDateTime::currentDateTime())
{
    // Started before install(), so that nobody reads the timer before it runs.
    m_elapsed.start();
    install(this);
}

ScaledClock::~ScaledClock()
{
    install(nullptr);
}

qint64 ScaledClock::monotonicMs() const
{
    return m_elapsed.elapsed() * m_speedUp;
}

QDateTime ScaledClock::now() const
{
    return m_start.addMSecs(monotonicMs());
}

// A delay never shrinks to nothing, so that a waiting loop still yields.
qint64 ScaledClock::realMs(qint64 ms) const
{
    // At a factor of 20, 500 ms becomes 25, while 5 ms divides to 0 and is raised to 1.
    return ms <= 0 ? 0 : std::max<qint64>(ms / m_speedUp, 1);
}

void ScaledClock::sleepMs(qint64 ms)
{
    m_real.sleepMs(realMs(ms));
}

void ScaledClock::singleShot(qint64 ms, QObject *context, std::function<void()> fn)
{
    m_real.singleShot(realMs(ms), context, std::move(fn));
}

} // namespace zuno::testing
