#include "catalog/app/OvaneURLBuilder.h"

#include "catalog/app/OvaneClientPreferences.h"
#include "platform/AppInfo.h"
#include "platform/Clock.h"
#include "platform/UserDatabase.h"
#include "support/ZUNOHardwareIdentification.h"
#include "support/ZUNONetworkInterface.h"
#include "support/ZUNOUrlHelpers.h"

#include <QLocale>

namespace ovane {

using zuno::support::ZUNOHardwareIdentification;

OvaneURLBuilder::OvaneURLBuilder(const OvaneClientPreferences &preferences, const QString &userName)
    : m_preferences(preferences), m_userName(userName)
{
}

// Each template is filled in one pass, so that a "%1" inside a value stays as it is.
QString OvaneURLBuilder::getOvaneURL(bool withClientParameters) const
{
    const QString server = m_preferences.vrqURL();
    const QString version = zuno::platform::AppInfo::instance().version();
    const QString user =
        formatStringForUrl(m_userName.isNull() ? zuno::platform::currentUserName() : m_userName);
    if (!withClientParameters)
        return QStringLiteral("%1/ovane2/index.html?localUsername=%2&ovVersion=%3")
            .arg(server, user, version);

    const QString uuid = ZUNOHardwareIdentification::getHardwareUUID();
    const QDateTime now = zuno::platform::Clock::instance().now().toLocalTime();
    const QLocale english = QLocale::c();
    const QString limits = clientSideLimitationsParamsForDay(
        english.toString(now, QStringLiteral("ddd")).toLower(), english.toString(now, QStringLiteral("HH")),
        english.toString(now, QStringLiteral("mm")));
    const QString en0 = ZUNOHardwareIdentification::getMacAddress();
    const QString en1 = ZUNOHardwareIdentification::getAltMacAddress();
    if (en1.isEmpty())
        return QStringLiteral("%1/ovane2/index.html?en0=%2&uuid=%3%4&localUsername=%5&ovVersion=%6")
            .arg(server, en0, uuid, limits, user, version);
    return QStringLiteral("%1/ovane2/index.html?en0=%2&en1=%3&uuid=%4%5&localUsername=%6&ovVersion=%7")
        .arg(server, en0, en1, uuid, limits, user, version);
}

QString OvaneURLBuilder::getOvaneResourceURL() const
{
    return m_preferences.vrqURL() + QStringLiteral("/ovane2/ovresource");
}

QString OvaneURLBuilder::clientSideLimitationsParamsForDay(const QString &day, const QString &hour,
                                                           const QString &minute) const
{
    const QString network =
        hasActiveEthernetConnection() ? QStringLiteral("Ethernet") : QStringLiteral("Unknown");
    return QStringLiteral("&day=%1&clientHour=%2&clientMinute=%3&networkRequirements=%4")
        .arg(day, hour, minute, network);
}

bool OvaneURLBuilder::hasActiveEthernetConnection()
{
    return zuno::support::ZUNONetworkInterface::hasActiveEthernetConnection();
}

QString OvaneURLBuilder::formatStringForUrl(const QString &text)
{
    return zuno::support::ZUNOUrlHelpers::encodeForURIParam(text);
}

} // namespace ovane
