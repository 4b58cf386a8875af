#pragma once
// One stretch of work in a progress model: its share of the total, its estimated duration,
// and how far it has got. An estimated segment slows down past half way and never passes
// its destination. Not locked: the updater that owns it ticks it under its monitor.

#include <QString>
#include <memory>
#include <optional>

namespace zuno::core {

class ZUNOProgressSegment {
public:
    // Identifiers are compared by identity, not by text.
    using SegmentId = std::shared_ptr<const QString>;
    // The identifier every segment starts with: one shared empty text.
    static SegmentId defaultSegmentId();

    // Destination 100.0, 60 seconds, estimated.
    ZUNOProgressSegment();

    // Forgets the desired value and the start; the value reached stays.
    void reset();
    // Starts the clock of the segment now; the value reached stays.
    void start();
    // One tick: advances by the time passed since the last tick.
    void process();

    double destinationValue() const { return m_destinationValue; }
    void setDestinationValue(double value) { m_destinationValue = value; }
    // Seconds; zero or less means "reach the destination now".
    double timeToDestination() const { return m_timeToDestination; }
    void setTimeToDestination(double seconds) { m_timeToDestination = seconds; }
    bool isEstimated() const { return m_isEstimated; }
    void setIsEstimated(bool estimated) { m_isEstimated = estimated; }
    double currentDesiredValue() const { return m_currentDesiredValue; }
    // Re-estimates the duration so that the segment heads for value at the pace it has
    // shown so far; the value shown is never set directly.
    void setCurrentDesiredValue(double value);
    SegmentId segmentId() const { return m_segmentId; }
    void setSegmentId(SegmentId segmentId) { m_segmentId = std::move(segmentId); }
    // Monotonic milliseconds of the clock; nothing before the segment was started.
    std::optional<qint64> timeStarted() const { return m_timeStarted; }
    std::optional<qint64> lastUpdateTime() const { return m_lastUpdateTime; }
    double currentValue() const { return m_currentValue; }
    void setCurrentValue(double value) { m_currentValue = value; }

private:
    double m_destinationValue = 100.0;
    double m_timeToDestination = 60.0;
    bool m_isEstimated = true;
    double m_currentDesiredValue = 0.0;
    SegmentId m_segmentId = defaultSegmentId();
    std::optional<qint64> m_timeStarted;
    std::optional<qint64> m_lastUpdateTime;
    double m_currentValue = 0.0;
};

} // namespace zuno::core
