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
    // Another source (a test's) makes the table stale.
    const quint64 generation = platform::NetworkInterfaceSource::generation();
    {
        QMutexLocker lock(&g_tableMutex);
        if (g_sourceGeneration == generation && !g_macAddresses.isEmpty())
            return g_macAddresses;
    }
    // The interfaces are asked for without the lock (the source reads the system, or is a
    // test's); the first table kept of this source is everyone's.
    QVariantMap addresses;
    const auto interfaces =
        platform::withSystemNames(platform::NetworkInterfaceSource::instance().interfaces());
    for (const platform::NetworkInterfaceInfo &info : interfaces) {
        if (!info.name.isEmpty())
            addresses.insert(
                info.name,
                ZUNOBasics::blankIfNil(info.hardwareAddress).replace(QLatin1Char(':'), QLatin1Char('.')));
    }
    QMutexLocker lock(&g_tableMutex);
    if (g_sourceGeneration != generation || g_macAddresses.isEmpty()) {
        g_sourceGeneration = generation;
        g_macAddresses = addresses;
    }
    return g_macAddresses;
}

} // namespace zuno::support
