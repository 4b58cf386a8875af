#include "platform/Clock.h"
#include "platform/Injectable.h"

#include <QThread>
#include <QTimer>
#include <chrono>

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
    return QDateTime::currentDateTime();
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
    QTimer::singleShot(std::chrono::milliseconds(ms), context, std::move(fn));
}

} // namespace zuno::platform
