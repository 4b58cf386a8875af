#pragma once
// The Dock badge and click contract between Ovane, the per-user agent and the Dock tile
// plug-in. The count lives in the catalog application's preference file under one key (a
// property-list integer); whoever changes it posts the badge update to the session, without
// object or user info, and every receiver reads the file again. The agent tells Ovane of a
// clicked catalog notification with the click notification, the notification's user info
// passed on. Header only: the Dock tile plug-in, which links nothing but Qt and the platform
// layer, reads it through zuno_badge_contract.

#include <QString>

namespace zuno::daemonlink {

// The catalog application's preference domain and its file (mapped through the path map).
inline const QString OvanePreferencesDomain = QStringLiteral("com.zunosoftware.ovane");
inline const QString OvanePreferencesFile =
    QStringLiteral("~/Library/Preferences/com.zunosoftware.ovane.plist");
// The badge's count in that file.
inline const QString OvaneBadgeNbrKey = QStringLiteral("OvaneBadgeNbr");
// Posted to the session after the count changed.
inline const QString OvaneBadgeUpdateNotification = QStringLiteral("com.zunosoftware.ovane.badgeUpdate");
// Posted to the session by the agent when the user clicked a catalog notification.
inline const QString OvaneNotificationClickedNotification =
    QStringLiteral("com.zunosoftware.ovane.notificationClicked");

} // namespace zuno::daemonlink
