#pragma once
// Dates of the server's API text, and dates a number of seconds, minutes, hours or days from
// now (the clock's now, platform/Clock.h), all in local time.

#include <QDateTime>
#include <QString>

namespace zuno::core::ZUNOExtension {

// The local time that text spells as "yyyy-MM-dd HH:mm:ss", as a whole; a null QDateTime
// for any other text.
QDateTime zunoDateWithApiString(const QString &text);

// Now plus the count (negative for the past), counted in 64 bits: a count of days beyond
// what fits a 32-bit number of seconds still gives its date.
QDateTime zunoDateSecondsFromNow(int seconds);
QDateTime zunoDateMinutesFromNow(int minutes);
QDateTime zunoDateHoursFromNow(int hours);
QDateTime zunoDateDaysFromNow(int days);

} // namespace zuno::core::ZUNOExtension
