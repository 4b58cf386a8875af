#include "core/ZUNOProgressSegment.h"

#include "platform/Clock.h"

#include <algorithm>

namespace zuno::core {

ZUNOProgressSegment::SegmentId ZUNOProgressSegment::defaultSegmentId()
{
    static const SegmentId empty = std::make_shared<const QString>(QLatin1String(""));
    return empty;
}

ZUNOProgressSegment::ZUNOProgressSegment()
{
    reset();
}

void ZUNOProgressSegment::reset()
{
    setCurrentDesiredValue(0.0);
    m_timeStarted.reset();
}

void ZUNOProgressSegment::start()
{
    m_currentDesiredValue = 0.0;
    m_timeStarted = platform::Clock::instance().monotonicMs();
    m_lastUpdateTime = m_timeStarted;
}

void ZUNOProgressSegment::process()
{
    // A segment appended after the list ran out is ticked without having been started: its
    // clock starts with this tick.
    if (!m_lastUpdateTime) {
        start();
        return;
    }
    const qint64 now = platform::Clock::instance().monotonicMs();
    const double elapsed = double(now - *m_lastUpdateTime) / 1000.0;
    m_lastUpdateTime = now;
    if (m_timeToDestination <= 0.0) {
        m_currentValue = std::max(m_currentValue, m_destinationValue);
        return;
    }
    double step = elapsed * m_destinationValue / m_timeToDestination;
    const double half = m_destinationValue * 0.5;
    if (m_isEstimated && m_currentValue > half) {
        // The pace falls linearly from full at half way to nothing at the destination.
        step = half > 0.0 ? std::max(0.0, step * (half - (m_currentValue - half)) / half) : 0.0;
    }
    m_currentValue += step;
}

void ZUNOProgressSegment::setCurrentDesiredValue(double value)
{
    // Before the segment has shown anything there is no pace to go by: the estimate stays.
    if (value != 0.0 && m_currentValue != 0.0)
        m_timeToDestination = m_timeToDestination * m_currentValue / value;
    m_currentDesiredValue = value;
}

} // namespace zuno::core
