/*
 * Picks white or black for a variant by first reducing it to a bool.
 */
#include "core/ui/ZUNOTextColorValueTransformer.h"

#include "core/ZUNOStringHelpers.h"

namespace zuno::core {

namespace {

bool isTrue(const QVariant &value)
{
    // The stored type decides, not QVariant's own conversion: an invalid variant or a type not
    // listed, such as Short, is false and gives black.
    switch (value.metaType().id()) {
    case QMetaType::QString:
        return ZUNOStringHelpers::boolValue(value.toString());
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toBool();
    default:
        return false;
    }
}

} // namespace

QColor ZUNOTextColorValueTransformer::transformedValue(const QVariant &value)
{
    return isTrue(value) ? QColor(Qt::white) : QColor(Qt::black);
}

} // namespace zuno::core
