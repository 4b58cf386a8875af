#include "platform/IntegerKind.h"

#include "platform/StringValues.h"

#include <limits>

namespace zuno::platform {

qint64 variantIntegerValue(const QVariant &value)
{
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    switch (integerKind(value)) {
    case IntegerKind::Signed:
        return value.toLongLong();
    case IntegerKind::Unsigned:
        return value.toULongLong() > quint64(max) ? max : qint64(value.toULongLong());
    case IntegerKind::None:
        break;
    }
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        // QVariant rounds a real to the nearest integer; the system cuts it toward zero.
        return StringValues::clampToInt64(value.toDouble());
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    case QMetaType::QString:
        return StringValues::integerValue(value.toString());
    default:
        return 0;
    }
}

} // namespace zuno::platform
