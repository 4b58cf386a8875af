#pragma once
// The platform string class's own rules that callers rely on: its white-space and newline
// sets, trimming, intValue/boolValue, the scanner's integer scan, diacritic folding, the
// string encodings callers name by number, and ordering results.

#include "platform/StringValues.h"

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

// The white-space and newline sets, the scanner's integer scan (scanInteger), intValue and
// boolValue are the platform layer's (platform/StringValues.h), shared with the programs
// that link that layer alone.
using platform::StringValues::boolValue;
using platform::StringValues::intValue;
using platform::StringValues::isNewline;
using platform::StringValues::isWhiteSpace;
using platform::StringValues::isWhiteSpaceOrNewline;
using platform::StringValues::scanInteger;

// The text without the set's characters at both ends; null stays null, "" stays "".
QString trimming(const QString &text, CharacterSet set);

// The leading decimal number, after white space and newlines: an optional sign, digits with
// an optional fraction ("12.9", ".5", "3."), an optional exponent ("1e3"); 0 when none.
double doubleValue(const QString &text);

// The text without its diacritics (decomposed, combining marks dropped, recomposed); case kept.
QString foldingDiacritics(const QString &text);

// The text's bytes in the numbered encoding; nothing when the encoding is unknown or cannot
// represent a character of the text (a lone surrogate included).
std::optional<QByteArray> dataUsingEncoding(const QString &text, qint64 encoding);

} // namespace zuno::core::ZUNOStringHelpers
