#pragma once
// The desktop entry's own quoting rules, for the entries the platform layer writes.

#include <QString>

namespace zuno::platform::DesktopEntry {

// The value of an Exec key that runs program with the address: the program quoted as the
// desktop-entry rules want it, then " %u".
QString execLine(const QString &program);

// A value as a desktop entry's string: backslashes doubled, line breaks and tabs escaped, and a
// leading space kept.
QString escapedValue(const QString &value);

} // namespace zuno::platform::DesktopEntry
