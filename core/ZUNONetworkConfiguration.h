#pragma once
// The hardware (MAC) address of every network interface, by interface name.

#include "platform/NetworkInterfaces.h"

#include <QList>
#include <QMap>
#include <QString>

namespace zuno::core {

class ZUNONetworkConfiguration {
public:
    // Takes the system's interfaces once, now.
    ZUNONetworkConfiguration();

    // Interface name -> "aa:bb:cc:dd:ee:ff", or "" for an interface without a hardware
    // address; without the colons when asked. Interfaces without a name are left out.
    QMap<QString, QString> getMacAddresses(bool removeColons) const;

    QList<platform::NetworkInterfaceInfo> networkInterfaces() const { return m_networkInterfaces; }

private:
    QList<platform::NetworkInterfaceInfo> m_networkInterfaces;
};

} // namespace zuno::core
