#pragma once
// The parameters of one request to the server's legacy XML interface, filled by the host and
// turned into a URL by ZUNOUrlBuilder. Texts are none until set; a none text leaves its key
// out of the URL.

#include "server/ZDMExtensionAttribute.h"
#include "server/ZDMPeripheral.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <memory>

namespace zuno::server {

struct ZUNORequestInfo {
    // https when set, else http (the base made from host and port).
    bool secure = false;
    // When valid, its absolute text is the base of every URL.
    QUrl hostUrl;
    QString host;
    // Written after the host when 1 or more.
    qint32 port = 0;

    QString source, version, platform;
    QString username, password;
    QString mac, altMac;
    QString endUsername, realName, email, phone, position;
    QString serialNumber;
    QString macAddress, altMacAddress, udid, reportedIP, assetTag, barCode1, barCode2, appleCareID,
        osAppleCareID, osAppleCareIDExpires;
    QString leaseDate, poDate, poNumber, vendor, warrantyDate, price, lifeExpectancy, purchasingAccount,
        purchasingContact;
    bool isLeased = false;
    bool purchased = false;
    QString building, department, room, userID, ldapServerID;
    bool fromLdap = false;
    QList<std::shared_ptr<ZDMPeripheral>> peripherals;
    QList<std::shared_ptr<ZDMPeripheral>> removedPeripherals;
    QList<std::shared_ptr<ZDMExtensionAttribute>> extensionAttributes;
    bool skipComputers = false;

    // A secure request to host; port 0 writes none.
    static ZUNORequestInfo initWithHost(const QString &host, qint32 port = 0);
    // A request whose base is url: secure when its scheme is exactly "https", host and port
    // (0 without one) taken from it.
    static ZUNORequestInfo initWithUrl(const QUrl &url);
};

} // namespace zuno::server
