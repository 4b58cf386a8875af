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

// Each template is filled in one pass, so that a "%1" inside a value stays as it is. The server
// address is joined with one "/" whether or not it ends with one: a page below "//" is no page
// of the server's.
QString OvaneURLBuilder::getOvaneURL(bool withClientParameters) const
{
    const QString version = zuno::platform::AppInfo::instance().version();
    const QString user =
        formatStringForUrl(m_userName.isNull() ? zuno::platform::currentUserName() : m_userName);
    if (!withClientParameters)
        return onServer(QStringLiteral("ovane2/index.html?localUsername=%1&ovVersion=%2").arg(user, version));

    const QString uuid = ZUNOHardwareIdentification::getHardwareUUID();
    const QDateTime now = zuno::platform::Clock::instance().now().toLocalTime();
    const QLocale english = QLocale::c();
    const QString limits = clientSideLimitationsParamsForDay(
        english.toString(now, QStringLiteral("ddd")).toLower(), english.toString(now, QStringLiteral("HH")),
        english.toString(now, QStringLiteral("mm")));
    const QString en0 = ZUNOHardwareIdentification::getMacAddress();
    const QString en1 = ZUNOHardwareIdentification::getAltMacAddress();
    if (en1.isEmpty())
        return onServer(QStringLiteral("ovane2/index.html?en0=%1&uuid=%2%3&localUsername=%4&ovVersion=%5")
                            .arg(en0, uuid, limits, user, version));
    return onServer(QStringLiteral("ovane2/index.html?en0=%1&en1=%2&uuid=%3%4&localUsername=%5&ovVersion=%6")
                        .arg(en0, en1, uuid, limits, user, version));
}

QString OvaneURLBuilder::getOvaneResourceURL() const
{
    return onServer(QStringLiteral("ovane2/ovresource"));
}

QString OvaneURLBuilder::onServer(const QString &path) const
{
    return zuno::support::ZUNOUrlHelpers::stringByAppendingUrlComponentNoUrlEncode(m_preferences.vrqURL(),
                                                                                   path);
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
