#pragma once
// The platform string class's own rules that callers rely on: its white-space and newline
// sets, trimming, intValue/boolValue, the scanner's integer scan, diacritic folding, the
// string encodings callers name by number, and ordering results.

#include <QLocale>
#include <QString>

#include <optional>

namespace zuno::core::ZUNOStringHelpers {

// The string encodings callers pass by their platform number.
enum StringEncoding : qint64 {
    ASCIIStringEncoding = 1,
    UTF8StringEncoding = 4,
    ISOLatin1StringEncoding = 5,
    WindowsCP1252StringEncoding = 12,
    MacOSRomanStringEncoding = 30,
};

// The result of comparing two texts.
enum ComparisonResult : int {
    OrderedAscending = -1,
    OrderedSame = 0,
    OrderedDescending = 1,
};

// The ordering that the sign of a difference or of a three-way comparison stands for.
constexpr ComparisonResult orderingOf(qint64 difference)
{
    return difference < 0 ? OrderedAscending : (difference > 0 ? OrderedDescending : OrderedSame);
}

using CharacterSet = bool (*)(QChar);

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

// The text without the set's characters at both ends; null stays null, "" stays "".
QString trimming(const QString &text, CharacterSet set);

// The scanner's integer scan: from position, skips white space and newlines, takes an
// optional sign and one or more decimal digits (ASCII, or the locale's own digits; the
// locale's signs count too). On success position moves past the digits and *value (when
// given) holds the number, clamped to the 64-bit range; on failure position is unchanged.
bool scanInteger(const QString &text, qsizetype &position, qint64 *value = nullptr,
                 const QLocale &locale = QLocale());

// The leading decimal integer, after white space and newlines, clamped to int; 0 when none.
int intValue(const QString &text);
// The leading decimal number, after white space and newlines: an optional sign, digits with
// an optional fraction ("12.9", ".5", "3."), an optional exponent ("1e3"); 0 when none.
double doubleValue(const QString &text);
// true when, after white space and newlines, an optional sign and leading zeros, the text
// goes on with "Y", "y", "T", "t" or a digit 1-9.
bool boolValue(const QString &text);

// The text without its diacritics (decomposed, combining marks dropped, recomposed); case kept.
QString foldingDiacritics(const QString &text);

// The text's bytes in the numbered encoding; nothing when the encoding is unknown or cannot
// represent a character of the text (a lone surrogate included).
std::optional<QByteArray> dataUsingEncoding(const QString &text, qint64 encoding);

} // namespace zuno::core::ZUNOStringHelpers
