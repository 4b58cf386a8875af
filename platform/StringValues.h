#pragma once
// The platform string class's rules for reading values out of a text, in the lowest layer so
// that every program reads them alike (zunoHelper links the platform layer alone): its
// white-space and newline sets, the scanner's integer scan, and the leading-number and truth
// values. core/ZUNOStringHelpers.h offers them among the string helpers.

#include <QLocale>
#include <QString>

namespace zuno::platform::StringValues {

// Space separators and the tab; newlines are not white space.
bool isWhiteSpace(QChar c);
// U+000A to U+000D, U+0085, U+2028 and U+2029. Inline and branch-free, so that the task
// output's line scan, which calls it for every character, vectorizes.
constexpr bool isNewline(QChar c)
{
    const char16_t u = c.unicode();
    return (char16_t(u - 0x0A) <= 3) | (u == 0x85) | (char16_t(u | 1) == 0x2029);
}

bool isWhiteSpaceOrNewline(QChar c);

// The scanner's integer scan: from position, skips white space and newlines, takes an
// optional sign and one or more decimal digits (ASCII, or the locale's own digits; the
// locale's signs count too). On success position moves past the digits and *value (when
// given) holds the number, clamped to the 64-bit range; on failure position is unchanged.
bool scanInteger(const QString &text, qsizetype &position, qint64 *value = nullptr,
                 const QLocale &locale = QLocale());

// The leading decimal integer, after white space and newlines ("60," reads 60; "abc" and ""
// read 0); beyond the 64-bit range it stops at the nearest limit.
qint64 integerValue(const QString &text);
// The same within the 32-bit range.
int intValue(const QString &text);
// A 64-bit integer in the 32-bit range, at the nearest limit beyond it.
int clampToInt(qint64 value);
// A real number without its fraction in the 64-bit range, at the nearest limit beyond it
// (NaN reads 0): a plain conversion of a value out of range is undefined.
qint64 clampToInt64(double value);
// true when, after white space and newlines, an optional sign and leading zeros, the text
// goes on with "Y", "y", "T", "t" or a digit 1-9: "YES", "true", "1" and "0010" are true;
// "NO", "false", "0" and "" false.
bool boolValue(const QString &text);

} // namespace zuno::platform::StringValues
