#pragma once
// Which integer a variant holds, if any: values that cross a wire or land in a file keep
// their sign, so every signed type and every unsigned type is handled as one. And the integer
// of any value, as the system's number objects read one.

#include <QMetaType>
#include <QVariant>
#include <limits>

namespace zuno::platform {

enum class IntegerKind { None, Signed, Unsigned };

inline IntegerKind integerKind(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::SChar:
    case QMetaType::Char:
        return IntegerKind::Signed;
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return IntegerKind::Unsigned;
    default:
        return IntegerKind::None;
    }
}

// A value's integer, as a number object of the system reads it: an integer as it is (an
// unsigned one beyond the signed range at the limit), a real cut toward zero (held at the
// 64-bit limits, not-a-number 0), a boolean 1 or 0, a string by its leading decimal number
// (StringValues::integerValue); anything else, an invalid value among them, 0.
qint64 variantIntegerValue(const QVariant &value);

// a + b held at the 64-bit limits instead of overflowing (counts that are only ever added to).
inline qint64 saturatingAdd(qint64 a, qint64 b)
{
    qint64 sum = 0;
    if (!__builtin_add_overflow(a, b, &sum))
        return sum;
    return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
}

} // namespace zuno::platform
