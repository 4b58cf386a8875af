#include "server/ZUNOUrlBuilder.h"

#include "core/ZUNOString.h"
#include "core/ZUNOStringHelpers.h"
#include "platform/Trace.h"

#include <cstdio>
#include <cstdlib>

namespace zuno::server {

namespace {

using namespace core::ZUNOStringHelpers;

// Stops the process in every build type: a broken call sequence must not build a URL.
void require(bool condition, const char *expression)
{
    if (condition)
        return;
    std::fprintf(stderr, "Assertion failed: %s\n", expression);
    std::abort();
}

// The core's number for a host's encoding code; nothing for an unknown code.
std::optional<qint64> coreEncoding(quint32 encodingType)
{
    switch (encodingType) {
    case ZUNOUrlBuilder::kUTF8Encoding:
        return UTF8StringEncoding;
    case ZUNOUrlBuilder::kISOLatin1Encoding:
        return ISOLatin1StringEncoding;
    case ZUNOUrlBuilder::kASCIIEncoding:
        return ASCIIStringEncoding;
    case ZUNOUrlBuilder::kWindowsLatin1Encoding:
        return WindowsCP1252StringEncoding;
    case ZUNOUrlBuilder::kMacRomanEncoding:
        return MacOSRomanStringEncoding;
    default:
        return std::nullopt;
    }
}

QString flagText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

QUrl ZUNOUrlBuilder::brenicUrl(const ZUNORequestInfo &info)
{
    begin(info, QStringLiteral("brenic.zxml"));
    addCredentials(info);
    if (info.skipComputers) {
        addParameter(QStringLiteral("skipComputers"), QStringLiteral("true"));
    } else {
        addParameter(QStringLiteral("mac"), info.mac);
        addParameter(QStringLiteral("altMac"), info.altMac);
    }
    return finalizeURL();
}

QUrl ZUNOUrlBuilder::lookupUserUrl(const ZUNORequestInfo &info)
{
    begin(info, QStringLiteral("lookupUser.zxml"));
    m_encodingType = kUTF8Encoding;
    addCredentials(info);
    m_encodingType = kISOLatin1Encoding;
    addParameter(QStringLiteral("endUsername"), info.endUsername);
    addParameter(QStringLiteral("realname"), info.realName);
    addParameter(QStringLiteral("email"), info.email);
    addParameter(QStringLiteral("phone"), info.phone);
    addParameter(QStringLiteral("position"), info.position);
    m_encodingType = kUTF8Encoding;
    return finalizeURL();
}

QUrl ZUNOUrlBuilder::lookupWarrantyUrl(const ZUNORequestInfo &info)
{
    begin(info, QStringLiteral("lookupWarrantyXML.zxml"));
    addCredentials(info);
    addParameter(QStringLiteral("serial_number"), info.serialNumber);
    return finalizeURL();
}

QUrl ZUNOUrlBuilder::kesmarSubmitGUIReportPrimaryUrl(const ZUNORequestInfo &info)
{
    return kesmarSubmitGUIReportUrl(info, QStringLiteral("kesmarSubmitGUIReportXML.zxml"));
}

QUrl ZUNOUrlBuilder::kesmarSubmitGUIReportSecondaryUrl(const ZUNORequestInfo &info)
{
    return kesmarSubmitGUIReportUrl(info, QStringLiteral("kesmarSubmitGUIReport.bxml"));
}

QUrl ZUNOUrlBuilder::kesmarSubmitGUIReportUrl(const ZUNORequestInfo &info, const QString &page)
{
    appendBasePath(info);
    m_urlString = core::ZUNO::stringByAppendingUrlComponent(m_urlString, page);
    m_encodingType = kUTF8Encoding;
    addCommonUrlPortion();
    const std::pair<const char *, const QString &> texts[] = {
        {"reportedIP", info.reportedIP},       {"username", info.username},
        {"password", info.password},           {"macAddress", info.macAddress},
        {"altMacAddress", info.altMacAddress}, {"udid", info.udid},
        {"assetTag", info.assetTag},           {"barCode1", info.barCode1},
        {"barCode2", info.barCode2},           {"appleCareID", info.appleCareID},
        {"osAppleCareID", info.osAppleCareID}, {"osAppleCareIDExpires", info.osAppleCareIDExpires},
        {"leaseDate", info.leaseDate},
    };
    for (const auto &[key, value] : texts)
        addParameter(QString::fromLatin1(key), value);
    addFlag(QStringLiteral("isLeased"), info.isLeased);
    addParameter(QStringLiteral("poDate"), info.poDate);
    addParameter(QStringLiteral("poNumber"), info.poNumber);
    addFlag(QStringLiteral("purchased"), info.purchased);
    const std::pair<const char *, const QString &> purchasing[] = {
        {"vendor", info.vendor},
        {"warrantyDate", info.warrantyDate},
        {"price", info.price},
        {"lifeExpectancy", info.lifeExpectancy},
        {"purchasingAccount", info.purchasingAccount},
        {"purchasingContact", info.purchasingContact},
        {"building", info.building},
        {"department", info.department},
        {"email", info.email},
    };
    for (const auto &[key, value] : purchasing)
        addParameter(QString::fromLatin1(key), value);
    addFlag(QStringLiteral("fromLdap"), info.fromLdap);
    addParameter(QStringLiteral("userID"),
                 info.userID == QLatin1String("-1") ? QStringLiteral("") : info.userID);
    const std::pair<const char *, const QString &> person[] = {
        {"ldapServerID", info.ldapServerID}, {"phone", info.phone}, {"position", info.position},
        {"realname", info.realName},         {"room", info.room},   {"endUsername", info.endUsername},
    };
    for (const auto &[key, value] : person)
        addParameter(QString::fromLatin1(key), value);
    for (int index = 0; index < info.peripherals.size(); ++index)
        addParamsForPeripheral(*info.peripherals.at(index), index, false);
    for (int index = 0; index < info.removedPeripherals.size(); ++index)
        addParamsForPeripheral(*info.removedPeripherals.at(index), index, true);
    for (const auto &attribute : info.extensionAttributes)
        addParameter(QStringLiteral("ea%1").arg(attribute->objectId()), attribute->valueOnClient());
    return finalizeURL();
}

void ZUNOUrlBuilder::appendBasePath(const ZUNORequestInfo &info)
{
    require(m_urlString.isEmpty(), "[_urlString length] == 0");
    require(!m_requestInfo, "_requestInfo == nil");
    m_requestInfo = info;
    m_urlString += info.hostUrl.isValid() && !info.hostUrl.isEmpty()
                       ? info.hostUrl.toString(QUrl::FullyEncoded)
                       : buildBasePath(info);
}

void ZUNOUrlBuilder::addCommonUrlPortion()
{
    if (!m_requestInfo)
        return;
    addParameter(QStringLiteral("source"), m_requestInfo->source);
    addParameter(QStringLiteral("version"), m_requestInfo->version);
    addParameter(QStringLiteral("platform"), m_requestInfo->platform);
}

void ZUNOUrlBuilder::addParameter(const QString &key, const QString &value)
{
    if (value.isNull())
        return;
    const QString shown = key == QLatin1String("password") ? QStringLiteral("********") : value;
    m_parameters.append(key + QLatin1Char('=') + encodeValue(value, shown));
}

void ZUNOUrlBuilder::addParamsForPeripheral(const ZDMPeripheral &peripheral, int index, bool removed)
{
    const QString prefix = (removed ? QStringLiteral("removedPeripheral") : QStringLiteral("peripheral")) +
                           QString::number(index);
    addParameter(prefix + QStringLiteral("appleCareID"), peripheral.appleCareID());
    addParameter(prefix + QStringLiteral("ID"), QString::number(peripheral.assetID()));
    const QString fields[] = {peripheral.field0(), peripheral.field1(), peripheral.field2(),
                              peripheral.field3(), peripheral.field4(), peripheral.field5(),
                              peripheral.field6()};
    for (int field = 0; field < 7; ++field)
        addParameter(prefix + QStringLiteral("field") + QString::number(field), fields[field]);
    addDate(prefix + QStringLiteral("lease"), peripheral.leaseExpiresDate());
    addDate(prefix + QStringLiteral("poDate"), peripheral.poDate());
    addFlag(prefix + QStringLiteral("purchased"), peripheral.isPurchased());
    addParameter(prefix + QStringLiteral("type"), peripheral.type());
    addParameter(prefix + QStringLiteral("vendor"), peripheral.vendor());
    addDate(prefix + QStringLiteral("warranty"), peripheral.warrantyExpiresDate());
    addParameter(prefix + QStringLiteral("poNumber"), peripheral.poNumber());
    addParameter(prefix + QStringLiteral("barCode1"), peripheral.barCode1());
    addParameter(prefix + QStringLiteral("barCode2"), peripheral.barCode2());
    addParameter(prefix + QStringLiteral("price"), peripheral.purchasePrice());
    addParameter(prefix + QStringLiteral("lifeExpectancy"), QString::number(peripheral.lifeExpectancy()));
    addParameter(prefix + QStringLiteral("purchasingAccount"), peripheral.purchasingAccount());
    addParameter(prefix + QStringLiteral("purchasingContact"), peripheral.purchasingContact());
}

QUrl ZUNOUrlBuilder::finalizeURL()
{
    if (!m_parameters.isEmpty())
        m_urlString += QLatin1Char('?') + m_parameters.join(QLatin1Char('&'));
    m_lastUrlText = m_urlString;
    m_urlString.clear();
    m_parameters.clear();
    m_requestInfo.reset();
    return QUrl(m_lastUrlText, QUrl::StrictMode);
}

QString ZUNOUrlBuilder::buildBasePath(const ZUNORequestInfo &info)
{
    const QString scheme = info.secure ? QStringLiteral("https") : QStringLiteral("http");
    const QString port = info.port >= 1 ? QStringLiteral(":%1").arg(info.port) : QString();
    return QStringLiteral("%1://%2%3").arg(scheme, info.host, port);
}

QString ZUNOUrlBuilder::encodeValue(const QString &value) const
{
    return encodeValue(value, value);
}

QString ZUNOUrlBuilder::encodeValue(const QString &value, const QString &shownInTrace) const
{
    const std::optional<qint64> encoding = coreEncoding(m_encodingType);
    if (!encoding || !dataUsingEncoding(value, *encoding)) {
        ZUNO_TRACE_ERROR(QStringLiteral("Unable to encode %1 using encoding type %2")
                             .arg(shownInTrace)
                             .arg(static_cast<long>(m_encodingType)));
        return QStringLiteral("");
    }
    return core::ZUNOString::urlEncode(value, *encoding);
}

void ZUNOUrlBuilder::addFlag(const QString &key, bool value)
{
    addParameter(key, flagText(value));
}

void ZUNOUrlBuilder::addDate(const QString &key, const QDateTime &date)
{
    if (date.isValid())
        addParameter(key, date.toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd")));
}

void ZUNOUrlBuilder::begin(const ZUNORequestInfo &info, const QString &page)
{
    appendBasePath(info);
    // A base that ends in "/" (a server address as the client tool writes it) takes no second.
    m_urlString = core::ZUNO::stringByAppendingUrlComponent(m_urlString, page);
    addCommonUrlPortion();
}

void ZUNOUrlBuilder::addCredentials(const ZUNORequestInfo &info)
{
    addParameter(QStringLiteral("username"), info.username);
    addParameter(QStringLiteral("password"), info.password);
}

} // namespace zuno::server
