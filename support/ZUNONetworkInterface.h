#pragma once
// One network service as networksetup reports it, and the questions asked over all
// services: the current IP address and whether an Ethernet connection is active. Every
// class operation runs networksetup afresh.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace zuno::support {

class ZUNONetworkInterface {
public:
    explicit ZUNONetworkInterface(const QString &name);

    // networksetup's output for "-getinfo" and the name; null when it could not run.
    QString getNetworkInfo() const;
    void populateAttributesDictionary();
    // Stores the text after the first ":" under the text before it, both stripped.
    void addOutputLineToAttributes(const QString &line);
    void populatePropertiesFromDetailHash();
    bool hasInternetConnection() const;
    // An internet connection and an "Ethernet Address" that is neither "" nor "(null)".
    bool isEthernetConnected() const;

    // networksetup's standard output for the arguments; null when it could not run.
    static QString queryNetworkServicesWithArgs(const QStringList &arguments);
    static QString networkServiceOutput();
    static QStringList networkServiceOutputToArray();
    // One filled service per line of the service list, its header and last line included.
    static QList<ZUNONetworkInterface> findAvailableNetworkInterfaces();
    static QString currentIPAddress();
    static bool hasActiveEthernetConnection();

    QString name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    QString ipAddress() const { return m_ipAddress; }
    void setIpAddress(const QString &ipAddress) { m_ipAddress = ipAddress; }
    QString subnetMask() const { return m_subnetMask; }
    void setSubnetMask(const QString &subnetMask) { m_subnetMask = subnetMask; }
    QString router() const { return m_router; }
    void setRouter(const QString &router) { m_router = router; }
    QString clientID() const { return m_clientID; }
    void setClientID(const QString &clientID) { m_clientID = clientID; }
    QString ipv6() const { return m_ipv6; }
    void setIpv6(const QString &ipv6) { m_ipv6 = ipv6; }
    QString ipv6IPAddress() const { return m_ipv6IPAddress; }
    void setIpv6IPAddress(const QString &ipv6IPAddress) { m_ipv6IPAddress = ipv6IPAddress; }
    QString ipv6Router() const { return m_ipv6Router; }
    void setIpv6Router(const QString &ipv6Router) { m_ipv6Router = ipv6Router; }
    QString ethernetAddress() const { return m_ethernetAddress; }
    void setEthernetAddress(const QString &ethernetAddress) { m_ethernetAddress = ethernetAddress; }
    QString wifiID() const { return m_wifiID; }
    void setWifiID(const QString &wifiID) { m_wifiID = wifiID; }

private:
    QString m_name;
    QString m_ipAddress;
    QString m_subnetMask;
    QString m_router;
    QString m_clientID;
    QString m_ipv6;
    QString m_ipv6IPAddress;
    QString m_ipv6Router;
    QString m_ethernetAddress;
    QString m_wifiID;
    QVariantMap m_detailHash;
};

} // namespace zuno::support
