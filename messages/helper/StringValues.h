#pragma once
// Numbers and truth values read from option texts the way the system's string class reads
// them: leading white space skipped, then a leading number; what follows it is ignored.

#include <QString>

namespace zuno::helper::StringValues {

// The leading decimal integer ("60," reads 60, "abc" and "" read 0); beyond the 64-bit
// range it stops at the nearest limit.
qint64 integerValue(const QString &text);

// The same within the 32-bit range.
int intValue(const QString &text);

// A 64-bit integer in the 32-bit range, at the nearest limit beyond it.
int clampToInt(qint64 value);

// True when the text starts (after white space, a sign and zeros) with Y, y, T, t or a
// digit 1 to 9: "YES", "true", "1" and "0010" are true; "NO", "false", "0" and "" false.
bool boolValue(const QString &text);

} // namespace zuno::helper::StringValues
