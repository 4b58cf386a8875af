#include "packaging/PS_ASR.h"

namespace zuno::packaging {

qint32 PS_ASR::getPercentFromString(const QString &text) const
{
    if (!text.contains(QLatin1String("Copying")))
        return -1;
    qint32 base = 0;
    // From the top down, so that "100" is not read as the "10" it holds.
    for (qint32 tens = 100; tens >= 10; tens -= 10) {
        if (text.contains(QString::number(tens))) {
            base = tens;
            break;
        }
    }
    qint32 stops = 0;
    for (qsizetype at = text.size() - 1; at >= 0 && text.at(at) == QLatin1Char('.'); --at)
        ++stops;
    return base + 2 * stops;
}

} // namespace zuno::packaging
