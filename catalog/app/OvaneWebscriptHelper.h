#pragma once
// What the catalog page may ask of the application, and nothing more. The page's calls arrive
// through the page bridge (OvanePageBridge.cpp) as a name and a list of JSON arguments;
// OvanePageCall::dispatch acts on the four allowed names and drops everything else. Neither
// class holds state: each call reaches the controller through AppServices::instance().

#include <QJsonArray>
#include <QJsonValue>
#include <QString>

namespace ovane {

class OvaneWebscriptHelper {
public:
    // The controller's badge count becomes n.
    static void updateBadgeNumber(qint32 n);
    // "TriggerNotify" to the daemon; nothing without a daemon link.
    static void updateBadgeAndNotifications();
    // "UserLoggedIn" with the name when it is not empty; nothing without a daemon link.
    static void userLoggedIn(const QString &name);
};

namespace OvanePageCall {

// The page's names, as the page writes them.
inline const QString UpdateBadgeNumber = QStringLiteral("updateBadgeNumber_");
inline const QString UpdateBadgeAndNotifications = QStringLiteral("updateBadgeAndNotifications");
inline const QString UserLoggedIn = QStringLiteral("userLoggedIn_");
inline const QString SetRect = QStringLiteral("setRectX_Y_Width_Height_");

// A script number as a signed 32-bit integer: truncated toward zero and taken modulo 2^32;
// anything that is no finite number counts as 0.
qint32 toInt32(const QJsonValue &value);

// Acts on one call of the page; false, with nothing done, for a name that is not one of the
// four above. Missing arguments count as undefined (0, or no name).
bool dispatch(const QString &name, const QJsonArray &arguments);

// The same for the relay's message, a JSON text {"name": ..., "args": [...]}; false for a
// message that is no such object.
bool dispatchMessage(const QString &json);

} // namespace OvanePageCall

} // namespace ovane
