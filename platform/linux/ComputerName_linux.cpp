#include "platform/Buses.h"
#include "platform/ComputerName.h"
#include "platform/EnvironmentFile.h"
#include "platform/Injectable.h"
#include "platform/PathMap.h"

#include <QDBusMessage>
#include <QDBusVariant>
#include <QFile>
#include <climits>
#include <unistd.h>

namespace zuno::platform {

namespace {

const QString kHostname1 = QStringLiteral("org.freedesktop.hostname1");
// hostnamed starts on demand and answers at once; a host without it must not hold up the
// caller (the first line of a log waits for the name).
const int kHostnamedTimeoutMs = 2000;

// The pretty host name that hostnamed reports; a null string when it does not answer.
QString prettyHostnameOfService()
{
    QDBusConnection bus = systemBus();
    if (!bus.isConnected())
        return QString();
    QDBusMessage get = QDBusMessage::createMethodCall(
        kHostname1, QStringLiteral("/org/freedesktop/hostname1"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << kHostname1 << QStringLiteral("PrettyHostname");
    const QDBusMessage reply = bus.call(get, QDBus::Block, kHostnamedTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return QString();
    return reply.arguments().constFirst().value<QDBusVariant>().variant().toString();
}

// Without the service, the file it keeps the pretty name in.
QString prettyHostname()
{
    const QString name = prettyHostnameOfService().trimmed();
    if (!name.isEmpty())
        return name;
    return environmentFileValue(mapPath(QStringLiteral("/private/etc/machine-info")),
                                QStringLiteral("PRETTY_HOSTNAME"))
        .trimmed();
}

QString kernelHostname()
{
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return QString();
    return QString::fromLocal8Bit(name).trimmed();
}

class HostComputerName : public ComputerName {
public:
    QString machineName() const override
    {
        const QString pretty = prettyHostname();
        if (!pretty.isEmpty())
            return pretty;
        const QString host = kernelHostname();
        return host.isNull() ? QStringLiteral("") : host;
    }

    QString configuredName() const override
    {
        QFile file(mapPath(QStringLiteral("/private/etc/hostname")));
        if (!file.open(QIODevice::ReadOnly))
            return QStringLiteral("");
        return QString::fromUtf8(file.readLine()).trimmed();
    }
};

} // namespace

ComputerName &ComputerName::instance()
{
    return Injectable<ComputerName, HostComputerName>::instance();
}

void ComputerName::install(ComputerName *source)
{
    Injectable<ComputerName, HostComputerName>::install(source);
}

} // namespace zuno::platform
