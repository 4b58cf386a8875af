#include "platform/Clock.h"
#include "platform/Injectable.h"

#include <QThread>
#include <QTimer>
#include <chrono>
#include <limits>

namespace zuno::platform {

Clock &Clock::instance()
{
    return Injectable<Clock, SystemClock>::instance();
}

void Clock::install(Clock *clock)
{
    Injectable<Clock, SystemClock>::install(clock);
}

qint64 SystemClock::monotonicMs() const
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

QDateTime SystemClock::now() const
{
    // Local time costs a look at the time zone file each time (a stat call in the C library),
    // dearer than all else when thousands of records are made at once: within one millisecond
    // the answer is the same.
    thread_local qint64 lastMs = std::numeric_limits<qint64>::min();
    thread_local QDateTime last;
    const qint64 ms = QDateTime::currentMSecsSinceEpoch();
    if (ms != lastMs) {
        last = QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
        lastMs = ms;
    }
    return last;
}

qint64 SystemClock::secondsSinceEpoch() const
{
    return QDateTime::currentSecsSinceEpoch();
}

void SystemClock::sleepMs(qint64 ms)
{
    if (ms > 0)
        QThread::msleep(static_cast<unsigned long>(ms));
}

void SystemClock::singleShot(qint64 ms, QObject *context, std::function<void()> fn)
{
    if (ms <= 0 || !context || context->thread() != QThread::currentThread()) {
        QTimer::singleShot(std::chrono::milliseconds(ms), context, std::move(fn));
        return;
    }
    // A timer of the context's own: it goes with the context, and fn with it, at once. A bare
    // single shot would hold fn, and all it captured, until its time came even with the
    // context gone (an hour for a daemon's time-out).
    auto *timer = new QTimer(context);
    timer->setSingleShot(true);
    // As Qt's own single shot: a coarse timer may fire up to 5 % early, which a short wait
    // cannot afford; only waits of seconds may be coarse.
    timer->setTimerType(ms < 2000 ? Qt::PreciseTimer : Qt::CoarseTimer);
    QObject::connect(timer, &QTimer::timeout, context, [timer, fn = std::move(fn)]() mutable {
        timer->deleteLater();
        // fn may end the context, and the timer with it.
        const std::function<void()> call = std::move(fn);
        call();
    });
    timer->start(std::chrono::milliseconds(ms));
}

} // namespace zuno::platform
