#pragma once
// A clock that runs faster than real time by a whole factor, for tests with several threads
// and processes where a manual clock cannot be stepped: every delay, time-out and timer of the
// process keeps its proportions, only shorter. Installs itself as the process's clock while it
// lives.

#include "platform/Clock.h"

#include <QElapsedTimer>

namespace zuno::testing {

class ScaledClock : public zuno::platform::Clock {
public:
    explicit ScaledClock(qint64 speedUp);
    ~ScaledClock() override;
    ScaledClock(const ScaledClock &) = delete;
    ScaledClock &operator=(const ScaledClock &) = delete;

    qint64 monotonicMs() const override;
    QDateTime now() const override;
    void sleepMs(qint64 ms) override;
    void singleShot(qint64 ms, QObject *context, std::function<void()> fn) override;

private:
    qint64 realMs(qint64 ms) const;

    qint64 m_speedUp;
    QDateTime m_start;
    QElapsedTimer m_elapsed;
    zuno::platform::SystemClock m_real;
};

} // namespace zuno::testing
