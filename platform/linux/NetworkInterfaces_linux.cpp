#include "platform/Injectable.h"
#include "platform/NetworkInterfaces.h"

#include <QFileInfo>
#include <QMap>
#include <algorithm>
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netinet/in.h>

namespace zuno::platform {

namespace {

QString hexBytes(const unsigned char *bytes, int length)
{
    QStringList parts;
    for (int i = 0; i < length; ++i)
        parts << QStringLiteral("%1").arg(bytes[i], 2, 16, QLatin1Char('0'));
    return parts.join(QLatin1Char(':'));
}

QString addressText(const sockaddr *address)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (!address)
        return QString();
    const void *raw =
        address->sa_family == AF_INET
            ? static_cast<const void *>(&reinterpret_cast<const sockaddr_in *>(address)->sin_addr)
            : static_cast<const void *>(&reinterpret_cast<const sockaddr_in6 *>(address)->sin6_addr);
    return inet_ntop(address->sa_family, raw, text, sizeof text) ? QString::fromLatin1(text) : QString();
}

bool byIndex(const NetworkInterfaceInfo &a, const NetworkInterfaceInfo &b)
{
    return a.index < b.index;
}

void addLinkLayer(NetworkInterfaceInfo &info, const sockaddr_ll *link)
{
    info.index = link->sll_ifindex;
    info.isEthernet = link->sll_hatype == ARPHRD_ETHER;
    // Loopback reports an all-zero address; like the system's loopback it has none.
    if (link->sll_hatype != ARPHRD_LOOPBACK)
        info.hardwareAddress =
            hexBytes(link->sll_addr, std::min<int>(link->sll_halen, sizeof link->sll_addr));
}

class SystemNetworkInterfaces : public NetworkInterfaceSource {
public:
    QList<NetworkInterfaceInfo> interfaces() const override
    {
        ifaddrs *list = nullptr;
        if (getifaddrs(&list) != 0)
            return {};
        QMap<QString, NetworkInterfaceInfo> byName;
        for (const ifaddrs *entry = list; entry; entry = entry->ifa_next) {
            const QString name = QString::fromLocal8Bit(entry->ifa_name);
            NetworkInterfaceInfo &info = byName[name];
            info.name = name;
            info.isLoopback = entry->ifa_flags & IFF_LOOPBACK;
            if (!entry->ifa_addr)
                continue;
            switch (entry->ifa_addr->sa_family) {
            case AF_PACKET:
                addLinkLayer(info, reinterpret_cast<const sockaddr_ll *>(entry->ifa_addr));
                break;
            case AF_INET:
                info.ipv4 << NetworkAddress{addressText(entry->ifa_addr), addressText(entry->ifa_netmask)};
                break;
            case AF_INET6:
                info.ipv6 << addressText(entry->ifa_addr);
                break;
            }
        }
        freeifaddrs(list);

        QList<NetworkInterfaceInfo> result;
        for (NetworkInterfaceInfo &info : byName) {
            if (info.index == 0)
                info.index = int(if_nametoindex(info.name.toLocal8Bit().constData()));
            info.isWireless = QFileInfo::exists(QStringLiteral("/sys/class/net/%1/wireless").arg(info.name));
            result << info;
        }
        std::stable_sort(result.begin(), result.end(), byIndex);
        return result;
    }
};

} // namespace

NetworkInterfaceSource &NetworkInterfaceSource::instance()
{
    return Injectable<NetworkInterfaceSource, SystemNetworkInterfaces>::instance();
}

void NetworkInterfaceSource::install(NetworkInterfaceSource *source)
{
    Injectable<NetworkInterfaceSource, SystemNetworkInterfaces>::install(source);
}

quint64 NetworkInterfaceSource::generation()
{
    return Injectable<NetworkInterfaceSource, SystemNetworkInterfaces>::generation();
}

// Linux names interfaces eth0, enp3s0, wlan0...; the system expects "en0" and "en1".
QList<NetworkInterfaceInfo> withSystemNames(const QList<NetworkInterfaceInfo> &interfaces)
{
    QList<NetworkInterfaceInfo> sorted = interfaces;
    std::stable_sort(sorted.begin(), sorted.end(), byIndex);
    QList<NetworkInterfaceInfo> result = sorted;
    int next = 0;
    for (const NetworkInterfaceInfo &info : sorted) {
        if (next == 2)
            break;
        if (info.isLoopback || !info.isEthernet)
            continue;
        NetworkInterfaceInfo alias = info;
        alias.name = QStringLiteral("en%1").arg(next++);
        result << alias;
    }
    return result;
}

} // namespace zuno::platform
