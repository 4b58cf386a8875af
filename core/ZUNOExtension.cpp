#include "core/ZUNOExtension.h"

#include "platform/Clock.h"

namespace zuno::core::ZUNOExtension {

namespace {

QDateTime fromNow(int count, qint64 secondsEach)
{
    return platform::Clock::instance().now().toLocalTime().addSecs(qint64(count) * secondsEach);
}

} // namespace

QDateTime zunoDateWithApiString(const QString &text)
{
    const QDateTime date = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return date.isValid() ? date : QDateTime();
}

QDateTime zunoDateSecondsFromNow(int seconds)
{
    return fromNow(seconds, 1);
}

QDateTime zunoDateMinutesFromNow(int minutes)
{
    return fromNow(minutes, 60);
}

QDateTime zunoDateHoursFromNow(int hours)
{
    return fromNow(hours, 3600);
}

QDateTime zunoDateDaysFromNow(int days)
{
    return fromNow(days, 86400);
}

} // namespace zuno::core::ZUNOExtension
