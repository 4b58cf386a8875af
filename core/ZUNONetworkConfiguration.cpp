#include "core/ZUNONetworkConfiguration.h"

namespace zuno::core {

ZUNONetworkConfiguration::ZUNONetworkConfiguration()
    : m_networkInterfaces(platform::NetworkInterfaceSource::instance().interfaces())
{
}

QMap<QString, QString> ZUNONetworkConfiguration::getMacAddresses(bool removeColons) const
{
    QMap<QString, QString> addresses;
    for (const platform::NetworkInterfaceInfo &interface : m_networkInterfaces) {
        if (interface.name.isEmpty())
            continue;
        QString address = interface.hardwareAddress;
        if (removeColons)
            address.remove(QLatin1Char(':'));
        addresses.insert(interface.name, address);
    }
    return addresses;
}

} // namespace zuno::core
