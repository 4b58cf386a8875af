// Stand-in for the system's networksetup: lists one network service per interface (named
// after the interface) and answers the detail lines of a service from the interface's
// addresses and the kernel's routing tables.

#include "platform/NetworkInterfaces.h"

#include <QFile>
#include <arpa/inet.h>
#include <cstdio>
#include <functional>

using namespace zuno::platform;

namespace {

void printLine(const QString &line)
{
    std::printf("%s\n", line.toUtf8().constData());
}

// Calls fn with the whitespace-separated fields of each line of a /proc table.
void forEachRow(const char *path, const std::function<void(const QStringList &)> &fn)
{
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::ReadOnly))
        return;
    // /proc files report a size of 0, so they are read to their end rather than by size.
    for (const QByteArray &line : file.readAll().split('\n'))
        fn(QString::fromLatin1(line).simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts));
}

// The IPv4 default router of an interface from /proc/net/route (gateway as the kernel's
// raw 32-bit value in hexadecimal).
QString ipv4Router(const QString &name)
{
    QString router;
    forEachRow("/proc/net/route", [&](const QStringList &row) {
        if (!router.isEmpty() || row.size() < 3 || row[0] != name || row[1] != QLatin1String("00000000"))
            return;
        bool ok = false;
        in_addr gateway{};
        gateway.s_addr = row[2].toUInt(&ok, 16);
        char text[INET_ADDRSTRLEN] = {};
        if (ok && gateway.s_addr != 0 && inet_ntop(AF_INET, &gateway, text, sizeof text))
            router = QString::fromLatin1(text);
    });
    return router;
}

// The IPv6 default router of an interface from /proc/net/ipv6_route (addresses as 32
// hexadecimal digits in network order).
QString ipv6Router(const QString &name)
{
    QString router;
    forEachRow("/proc/net/ipv6_route", [&](const QStringList &row) {
        if (!router.isEmpty() || row.size() < 10 || row[9] != name || row[1] != QLatin1String("00") ||
            row[0] != QString(32, QLatin1Char('0')) || row[4] == QString(32, QLatin1Char('0')))
            return;
        const QByteArray bytes = QByteArray::fromHex(row[4].toLatin1());
        char text[INET6_ADDRSTRLEN] = {};
        if (bytes.size() == 16 && inet_ntop(AF_INET6, bytes.constData(), text, sizeof text))
            router = QString::fromLatin1(text);
    });
    return router;
}

QList<NetworkInterfaceInfo> services()
{
    QList<NetworkInterfaceInfo> result;
    for (const NetworkInterfaceInfo &info : NetworkInterfaceSource::instance().interfaces()) {
        if (!info.isLoopback)
            result << info;
    }
    return result;
}

int listAllNetworkServices()
{
    printLine(QStringLiteral("An asterisk (*) denotes that a network service is disabled."));
    for (const NetworkInterfaceInfo &info : services())
        printLine(info.name);
    return 0;
}

// A global address when there is one: link-local addresses name no network.
QString preferredIpv6(const QStringList &addresses)
{
    for (const QString &address : addresses) {
        if (!address.startsWith(QLatin1String("fe80:"), Qt::CaseInsensitive))
            return address;
    }
    return addresses.value(0, QStringLiteral("none"));
}

int getInfo(const QString &service)
{
    for (const NetworkInterfaceInfo &info : services()) {
        if (info.name != service)
            continue;
        if (!info.ipv4.isEmpty()) {
            printLine(QStringLiteral("IP address: ") + info.ipv4.first().address);
            printLine(QStringLiteral("Subnet mask: ") + info.ipv4.first().netmask);
            if (const QString router = ipv4Router(info.name); !router.isEmpty())
                printLine(QStringLiteral("Router: ") + router);
        }
        const QString router6 = ipv6Router(info.name);
        printLine(QStringLiteral("IPv6: ") +
                  (info.ipv6.isEmpty() ? QStringLiteral("Off") : QStringLiteral("Automatic")));
        printLine(QStringLiteral("IPv6 IP address: ") + preferredIpv6(info.ipv6));
        printLine(QStringLiteral("IPv6 Router: ") + (router6.isEmpty() ? QStringLiteral("none") : router6));
        const QString hardware =
            info.hardwareAddress.isEmpty() ? QStringLiteral("(null)") : info.hardwareAddress;
        printLine((info.isWireless ? QStringLiteral("Wi-Fi ID: ") : QStringLiteral("Ethernet Address: ")) +
                  hardware);
        return 0;
    }
    printLine(service + QStringLiteral(" is not a recognized network service."));
    return 4;
}

} // namespace

int main(int argc, char **argv)
{
    const QString command = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (argc == 2 && command == QLatin1String("-listallnetworkservices"))
        return listAllNetworkServices();
    if (argc == 3 && command == QLatin1String("-getinfo"))
        return getInfo(QString::fromLocal8Bit(argv[2]));
    std::fprintf(
        stderr,
        "Usage: networksetup -listallnetworkservices\n       networksetup -getinfo <networkservice>\n");
    return 1;
}
