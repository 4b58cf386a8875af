#include "platform/HardwareIdentity.h"
#include "platform/PathMap.h"

#include <QFile>
#include <QMessageAuthenticationCode>
#include <QRegularExpression>

namespace zuno::platform {

namespace {

// Our application id. machine-id(5) asks that the machine id never be shown as it is but
// hashed with a key of the application, as sd_id128_get_machine_app_specific() does:
// "systemd-id128 machine-id --app-specific=efc952e46daa4979b0db59050ca8d9c2" prints the same.
const QByteArray kApplicationId = QByteArray::fromHex("efc952e46daa4979b0db59050ca8d9c2");

} // namespace

// The firmware's UUID is readable by root only, so an id derived from the machine id stands
// in for it: the same for every process and user of the machine, and across reboots.
QString platformUUID()
{
    QFile file(mapPath(QStringLiteral("/private/etc/machine-id")));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("");
    const QString id = QString::fromLatin1(file.read(64)).trimmed();
    static const QRegularExpression hex32(QStringLiteral("^[0-9a-fA-F]{32}$"));
    if (!hex32.match(id).hasMatch())
        return QStringLiteral("");
    // HMAC-SHA256 keyed by the machine id's 16 bytes over the application id; its first half,
    // marked as a random (version 4, variant 1) UUID.
    QByteArray uuid = QMessageAuthenticationCode::hash(kApplicationId, QByteArray::fromHex(id.toLatin1()),
                                                       QCryptographicHash::Sha256)
                          .left(16);
    uuid[6] = char((uchar(uuid[6]) & 0x0f) | 0x40);
    uuid[8] = char((uchar(uuid[8]) & 0x3f) | 0x80);
    const QString upper = QString::fromLatin1(uuid.toHex()).toUpper();
    return upper.mid(0, 8) + QLatin1Char('-') + upper.mid(8, 4) + QLatin1Char('-') + upper.mid(12, 4) +
           QLatin1Char('-') + upper.mid(16, 4) + QLatin1Char('-') + upper.mid(20, 12);
}

} // namespace zuno::platform
