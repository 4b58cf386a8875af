#include "platform/HardwareIdentity.h"
#include "platform/PathMap.h"

#include <QFile>
#include <QRegularExpression>

namespace zuno::platform {

// The firmware's UUID is readable by root only, so the machine id stands in for it: it is
// the same for every process and user of the machine.
QString platformUUID()
{
    QFile file(mapPath(QStringLiteral("/private/etc/machine-id")));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("");
    const QString id = QString::fromLatin1(file.read(64)).trimmed();
    static const QRegularExpression hex32(QStringLiteral("^[0-9a-fA-F]{32}$"));
    if (!hex32.match(id).hasMatch())
        return QStringLiteral("");
    const QString upper = id.toUpper();
    return upper.mid(0, 8) + QLatin1Char('-') + upper.mid(8, 4) + QLatin1Char('-') + upper.mid(12, 4) +
           QLatin1Char('-') + upper.mid(16, 4) + QLatin1Char('-') + upper.mid(20, 12);
}

} // namespace zuno::platform
