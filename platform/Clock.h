#pragma once
// The one source of time for every wait, time-out and fixed delay of the system, so that
// tests can swap in a clock that runs delays fast or under their control.

#include <QDateTime>
#include <QObject>
#include <functional>

namespace zuno::platform {

class Clock {
public:
    virtual ~Clock() = default;

    // Monotonic milliseconds, for measuring intervals.
    virtual qint64 monotonicMs() const = 0;
    // Wall-clock time, for dates shown or stored.
    virtual QDateTime now() const = 0;
    // Wall-clock seconds since 1970 without a date object, for hot paths such as log lines.
    virtual qint64 secondsSinceEpoch() const { return now().toSecsSinceEpoch(); }
    // Blocks the calling thread for ms milliseconds.
    virtual void sleepMs(qint64 ms) = 0;
    // Calls fn once, after ms milliseconds, on context's thread; nothing when context is gone.
    virtual void singleShot(qint64 ms, QObject *context, std::function<void()> fn) = 0;

    // The process's clock (the real one unless a test installed another).
    static Clock &instance();
    // Installs a clock for the process; nullptr restores the real one. Not owned.
    static void install(Clock *clock);
};

// The real clock.
class SystemClock : public Clock {
public:
    qint64 monotonicMs() const override;
    QDateTime now() const override;
    qint64 secondsSinceEpoch() const override;
    void sleepMs(qint64 ms) override;
    void singleShot(qint64 ms, QObject *context, std::function<void()> fn) override;
};

} // namespace zuno::platform
