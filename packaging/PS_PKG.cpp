#include "packaging/PS_PKG.h"

#include "core/ZUNOStringHelpers.h"

#include <limits>

namespace zuno::packaging {

qint32 PS_PKG::getPercentFromString(const QString &text) const
{
    const qsizetype lastPercent = text.lastIndexOf(QLatin1Char('%'));
    if (lastPercent < 0)
        return -1;
    const double value = core::ZUNOStringHelpers::doubleValue(text.mid(lastPercent + 1));
    // A number beyond the range would make the conversion undefined.
    return qint32(
        qBound<double>(std::numeric_limits<qint32>::min(), value, std::numeric_limits<qint32>::max()));
}

} // namespace zuno::packaging
