#include "support/ZUNONetworkInterface.h"
#include "support/CharacterSet.h"
#include "support/SystemTool.h"
#include "support/ZUNOManipulation.h"

#include <algorithm>

namespace zuno::support {

namespace {

const QString kNetworkSetup = QStringLiteral("/usr/sbin/networksetup");

} // namespace

ZUNONetworkInterface::ZUNONetworkInterface(const QString &name) : m_name(name) {}

QString ZUNONetworkInterface::getNetworkInfo() const
{
    return queryNetworkServicesWithArgs({QStringLiteral("-getinfo"), m_name});
}

void ZUNONetworkInterface::populateAttributesDictionary()
{
    for (const QString &line : CharacterSet::newlines().split(getNetworkInfo()))
        addOutputLineToAttributes(line);
}

void ZUNONetworkInterface::addOutputLineToAttributes(const QString &line)
{
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return;
    m_detailHash.insert(ZUNOManipulation::strip(line.left(colon)),
                        ZUNOManipulation::strip(line.mid(colon + 1)));
}

void ZUNONetworkInterface::populatePropertiesFromDetailHash()
{
    const auto detail = [this](const char *key) {
        return m_detailHash.value(QString::fromLatin1(key)).toString();
    };
    m_ipAddress = detail("IP address");
    m_subnetMask = detail("Subnet mask");
    m_router = detail("Router");
    m_clientID = detail("Client ID");
    m_ipv6 = detail("IPv6");
    m_ipv6IPAddress = detail("IPv6 IP address");
    m_ipv6Router = detail("IPv6 Router");
    m_ethernetAddress = detail("Ethernet Address");
    m_wifiID = detail("Wi-Fi ID");
}

bool ZUNONetworkInterface::hasInternetConnection() const
{
    return !m_ipAddress.isEmpty();
}

bool ZUNONetworkInterface::isEthernetConnected() const
{
    return hasInternetConnection() && !m_ethernetAddress.isEmpty() &&
           m_ethernetAddress != QLatin1String("(null)");
}

QString ZUNONetworkInterface::queryNetworkServicesWithArgs(const QStringList &arguments)
{
    return runSystemTool(kNetworkSetup, arguments);
}

QString ZUNONetworkInterface::networkServiceOutput()
{
    return queryNetworkServicesWithArgs({QStringLiteral("-listallnetworkservices")});
}

QStringList ZUNONetworkInterface::networkServiceOutputToArray()
{
    const QString output = networkServiceOutput();
    return output.isNull() ? QStringList() : CharacterSet::newlines().split(output);
}

QList<ZUNONetworkInterface> ZUNONetworkInterface::findAvailableNetworkInterfaces()
{
    QList<ZUNONetworkInterface> services;
    for (const QString &line : networkServiceOutputToArray()) {
        ZUNONetworkInterface service(line);
        service.populateAttributesDictionary();
        service.populatePropertiesFromDetailHash();
        services << service;
    }
    return services;
}

QString ZUNONetworkInterface::currentIPAddress()
{
    for (const ZUNONetworkInterface &service : findAvailableNetworkInterfaces()) {
        if (service.hasInternetConnection())
            return service.ipAddress();
    }
    return QString();
}

bool ZUNONetworkInterface::hasActiveEthernetConnection()
{
    const QList<ZUNONetworkInterface> services = findAvailableNetworkInterfaces();
    return std::any_of(services.begin(), services.end(),
                       [](const ZUNONetworkInterface &service) { return service.isEthernetConnected(); });
}

} // namespace zuno::support
