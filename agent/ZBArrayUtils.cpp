#include "agent/ZBArrayUtils.h"

#include "support/ZUNOManipulation.h"

namespace zuno::agent::ZBArrayUtils {

QStringList removeWhiteSpaceFromArray(const QStringList &texts)
{
    QStringList cleaned;
    for (const QString &text : texts) {
        const QString stripped = support::ZUNOManipulation::strip(text);
        if (!stripped.isEmpty())
            cleaned.append(stripped);
    }
    return cleaned;
}

} // namespace zuno::agent::ZBArrayUtils
