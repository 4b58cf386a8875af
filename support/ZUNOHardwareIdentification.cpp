#include "support/ZUNOHardwareIdentification.h"
#include "platform/HardwareIdentity.h"
#include "platform/NetworkInterfaces.h"
#include "support/ZUNOBasics.h"
#include "support/ZUNOManipulation.h"

#include <QMutex>

namespace zuno::support {

namespace {

QMutex g_tableMutex;
QVariantMap g_macAddresses;
quint64 g_sourceGeneration = 0; // of the interface source the table was filled from

QString tableEntry(const QString &name)
{
    return ZUNOBasics::blankIfNil(
        ZUNOManipulation::trim(ZUNOHardwareIdentification::getAllMacAddresses().value(name).toString()));
}

} // namespace

QString ZUNOHardwareIdentification::getHardwareUUID()
{
    return platform::platformUUID();
}

QString ZUNOHardwareIdentification::getMacAddress()
{
    return tableEntry(QStringLiteral("en0"));
}

QString ZUNOHardwareIdentification::getAltMacAddress()
{
    return tableEntry(QStringLiteral("en1"));
}

QVariantMap ZUNOHardwareIdentification::getAllMacAddresses()
{
    QMutexLocker lock(&g_tableMutex);
    // Another source (a test's) makes the table stale.
    if (g_sourceGeneration != platform::NetworkInterfaceSource::generation()) {
        g_sourceGeneration = platform::NetworkInterfaceSource::generation();
        g_macAddresses.clear();
    }
    if (g_macAddresses.isEmpty()) {
        const auto interfaces =
            platform::withSystemNames(platform::NetworkInterfaceSource::instance().interfaces());
        for (const platform::NetworkInterfaceInfo &info : interfaces) {
            if (!info.name.isEmpty())
                g_macAddresses.insert(
                    info.name,
                    ZUNOBasics::blankIfNil(info.hardwareAddress).replace(QLatin1Char(':'), QLatin1Char('.')));
        }
    }
    return g_macAddresses;
}

} // namespace zuno::support
