#pragma once
// A one-way value transformer for bindings: a true value gives white, anything else black.

#include <QColor>
#include <QVariant>

namespace zuno::core {

class ZUNOTextColorValueTransformer {
public:
    ZUNOTextColorValueTransformer() = delete;

    static bool allowsReverseTransformation() { return false; }
    // Numbers and booleans count as true when not 0; texts as the string helpers' boolValue
    // reads them ("YES", "true", "1", ...); anything else, null included, is false.
    static QColor transformedValue(const QVariant &value);
};

} // namespace zuno::core
