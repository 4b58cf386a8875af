#pragma once
// Quantities between unit prefixes (none, K, M, G, T, P): byte counts and plain numbers with
// base 1024, frequencies with base 1000. Reads a quantity with its unit from text ("1.5 GB"),
// picks the unit to show a value in and writes a value with its unit. Stateless.

#include <QString>
#include <QtGlobal>

namespace zuno::agent {

// Unit prefix: 0 none, 1 K, 2 M, 3 G, 4 T, 5 P; any other code has factor 1.
using BinarySizeType = int;
inline constexpr BinarySizeType BinarySizeNone = 0;
inline constexpr BinarySizeType BinarySizeKilo = 1;
inline constexpr BinarySizeType BinarySizeMega = 2;
inline constexpr BinarySizeType BinarySizeGiga = 3;
inline constexpr BinarySizeType BinarySizeTera = 4;
inline constexpr BinarySizeType BinarySizePeta = 5;

// Kind of quantity: 0 plain number, 1 frequency (base 1000, "Hz"), 2 bytes ("B", or "bytes"
// without a prefix); any code but 1 has base 1024.
using BinaryDataType = int;
inline constexpr BinaryDataType BinaryDataPlain = 0;
inline constexpr BinaryDataType BinaryDataFrequency = 1;
inline constexpr BinaryDataType BinaryDataBytes = 2;

// A range of UTF-16 units; location -1 when nothing was found.
struct NumericRange {
    qsizetype location = -1;
    qsizetype length = 0;
    bool found() const { return location >= 0; }
};

namespace BinarySizeConversion {

double convertValueToAbsolute(double value, BinarySizeType sizeType, BinaryDataType dataType);
double convertValueFromAbsolute(double value, BinarySizeType sizeType, BinaryDataType dataType);
// Made absolute from `from`, then divided by the factor of `to` unless `to` is 0.
double convertValue(double value, BinarySizeType from, BinarySizeType to, BinaryDataType dataType);
double convertValue(double value, BinarySizeType from, BinarySizeType to);
// The unit to show the value in, judged in base 1024 whatever the kind of quantity;
// 0 for negative values and from 1024^6 on.
BinarySizeType optimalSizeTypeForValue(double value, BinarySizeType sizeType);
// The first letter of the trimmed, lower-cased text: k, m, g, t or p; else 0.
BinarySizeType binarySizeTypeOfString(const QString &unit);
// The first run of characters from "0123456789.".
NumericRange rangeOfNumericString(const QString &text);
// The number in the text (read in the C locale, as far as it reads: "1.2.3" is 1.2) with
// the unit after it, in the target unit; 0.0 for a text without a number.
double convertString(const QString &text, BinarySizeType to, BinaryDataType dataType);
double convertString(const QString &text, BinarySizeType to);
// Prefix followed by the kind's unit text: "KB", "MHz", "bytes", "K", "".
QString stringForSizeType(BinarySizeType sizeType, BinaryDataType dataType);
// The value in the target unit with its unit text, "1.5 GB": at most one fraction digit,
// the user's decimal separator, no grouping.
QString convertValueToString(double value, BinarySizeType sizeType, BinarySizeType to,
                             BinaryDataType dataType);

} // namespace BinarySizeConversion
} // namespace zuno::agent
