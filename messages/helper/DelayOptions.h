#pragma once
// The delay popup's list: the -showDelayOptions text cut into pieces of seconds, and their
// titles.

#include <QString>
#include <QStringList>

namespace zuno::helper {

// The text cut at every single blank, in order: two blanks in a row, a leading or a
// trailing blank each give an empty piece. Each piece is cut again at its commas, as the
// help page writes the list ("int, int, int,..."), so "0,300,3600" is three choices rather
// than one; a comma that ends a piece ends it ("60, 120" is 60 and 120). A piece counts by
// its leading integer.
QStringList parseStringForInt(const QString &text);

// The popup's titles of the pieces: "Start now" for 0, else weeks, days, hours, minutes
// ("%d minute " / "%d minutes ") and seconds ("%d second" / "%d seconds"), blanks included.
QStringList convertToStrings(const QStringList &pieces);

// One title for a number of seconds.
QString delayTitle(int seconds);

} // namespace zuno::helper
