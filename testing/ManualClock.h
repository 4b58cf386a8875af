#pragma once
// A clock under the test's control: time moves only when the test advances it (or when
// code sleeps on it), and timers fire when their time is reached.

#include "platform/Clock.h"

#include <QPointer>
#include <mutex>
#include <vector>

namespace zuno::testing {

class ManualClock : public zuno::platform::Clock {
public:
    explicit ManualClock(const QDateTime &start = QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC));
    // Installs itself as the process's clock while it lives.
    ~ManualClock() override;

    qint64 monotonicMs() const override;
    QDateTime now() const override;
    // Advances the time instead of blocking.
    void sleepMs(qint64 ms) override;
    void singleShot(qint64 ms, QObject *context, std::function<void()> fn) override;

    // Moves time on and runs, in time order, every timer that is due.
    void advance(qint64 ms);

private:
    struct Timer {
        qint64 due;
        QPointer<QObject> context;
        bool hasContext;
        std::function<void()> fn;
    };
    mutable std::mutex m_mutex;
    QDateTime m_start;
    qint64 m_elapsed = 0;
    std::vector<Timer> m_timers;
};

} // namespace zuno::testing
