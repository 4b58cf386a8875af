#include "messages/helper/OSVersion.h"

#include "platform/StringValues.h"
#include "platform/SystemVersion.h"

namespace zuno::helper {

QString OSVersion::storedText() const
{
    return QString::asprintf("%1.1lf", QStringLiteral("%1.%2").arg(major).arg(minor).toDouble());
}

bool OSVersion::isAtLeast(int otherMajor, int otherMinor) const
{
    return major != otherMajor ? major > otherMajor : minor >= otherMinor;
}

QString swVersResults()
{
    QString output = platform::swVersOutput({QStringLiteral("-productVersion")});
    while (output.endsWith(QLatin1Char('\n')))
        output.chop(1);
    return output;
}

OSVersion osVersionString(const QString &productVersion)
{
    const QStringList parts = productVersion.split(QLatin1Char('.'));
    return {platform::StringValues::intValue(parts.value(0)),
            platform::StringValues::intValue(parts.value(1))};
}

} // namespace zuno::helper
