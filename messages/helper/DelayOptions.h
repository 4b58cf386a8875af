#pragma once
// The delay popup's list: the -showDelayOptions text cut into pieces of seconds, and their
// titles.

#include <QString>
#include <QStringList>

namespace zuno::helper {

// The text cut at every single blank, in order: two blanks in a row, a leading or a
// trailing blank each give an empty piece. A piece counts by its leading integer.
QStringList parseStringForInt(const QString &text);

// The popup's titles of the pieces: "Start now" for 0, else weeks, days, hours, minutes
// ("%d minute " / "%d minutes ") and seconds ("%d second" / "%d seconds"), blanks included.
QStringList convertToStrings(const QStringList &pieces);

// One title for a number of seconds.
QString delayTitle(int seconds);

} // namespace zuno::helper
