#pragma once
// The machine's network interfaces: names, hardware addresses and IP addresses, read from
// the system by the default source. Tests install a source of their own.

#include <QList>
#include <QString>
#include <QStringList>

namespace zuno::platform {

struct NetworkAddress {
    QString address;
    QString netmask;
};

struct NetworkInterfaceInfo {
    QString name;
    int index = 0;
    // Lower-case hexadecimal bytes joined by ":"; "" when the interface has none.
    QString hardwareAddress;
    bool isLoopback = false;
    // An Ethernet-type link (wired, wireless, bridge), as opposed to tunnels and loopback.
    bool isEthernet = false;
    bool isWireless = false;
    QList<NetworkAddress> ipv4;
    QStringList ipv6;
};

class NetworkInterfaceSource {
public:
    virtual ~NetworkInterfaceSource() = default;
    // Every interface, in interface-index order.
    virtual QList<NetworkInterfaceInfo> interfaces() const = 0;

    // The process's source (the system's unless a test installed another).
    static NetworkInterfaceSource &instance();
    // Installs a source for the process; nullptr restores the system's. Not owned.
    static void install(NetworkInterfaceSource *source);
    // Changes at every install: a table filled from the old source is stale.
    static quint64 generation();
};

// The interfaces under every name the system knows them by: each under its own name, then
// the aliases "en0" and "en1" for the first and second Ethernet-type interfaces that are
// not loopback, in interface-index order.
QList<NetworkInterfaceInfo> withSystemNames(const QList<NetworkInterfaceInfo> &interfaces);

} // namespace zuno::platform
