#include "Clock.h"

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>

namespace zuno::platform {

namespace {
std::atomic<Clock *> g_installed{nullptr};
}

Clock &Clock::instance()
{
    static SystemClock systemClock;
    Clock *installed = g_installed.load();
    return installed ? *installed : systemClock;
}

void Clock::install(Clock *clock)
{
    g_installed.store(clock);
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
