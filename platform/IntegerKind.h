#pragma once
// Which integer a variant holds, if any: values that cross a wire or land in a file keep
// their sign, so every signed type and every unsigned type is handled as one.

#include <QMetaType>
#include <QVariant>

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

} // namespace zuno::platform
