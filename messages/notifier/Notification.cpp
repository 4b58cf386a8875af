#include "messages/notifier/Notification.h"

#include "platform/Clock.h"
#include "platform/StringValues.h"

#include <algorithm>

namespace notivo {

namespace {

const QString kDefaultTitle = QStringLiteral("Management Notification");
const QStringList kUserInfoTexts = {QStringLiteral("entityid"), QStringLiteral("entitytype"),
                                    QStringLiteral("messageid")};
const QString kOvaneAlertKey = QStringLiteral("ovanealert");
// Delays are held within a thousand years, far inside what a date can hold, so that adding
// one never overflows.
constexpr qint64 kLongestDelaySeconds = qint64(1000) * 366 * 24 * 3600;

QVariantMap userInfoFrom(const QVariantMap &options)
{
    QVariantMap userInfo;
    for (const QString &key : kUserInfoTexts) {
        if (options.contains(key))
            userInfo.insert(key, options.value(key).toString());
    }
    if (options.value(kOvaneAlertKey).toBool())
        userInfo.insert(kOvaneAlertKey, true);
    return userInfo;
}

} // namespace

Notification Notification::notificationFromUserOptions(const QVariantMap &options)
{
    Notification notification;
    zuno::platform::UserNotification &content = notification.m_notification;
    content.title = options.value(QStringLiteral("title"), kDefaultTitle).toString();
    content.subtitle = options.value(QStringLiteral("subtitle")).toString();
    content.informativeText = options.value(QStringLiteral("message")).toString();
    const QString delay = options.value(QStringLiteral("deliverydelay")).toString();
    if (!delay.isNull()) {
        const qint64 seconds = std::clamp(zuno::platform::StringValues::integerValue(delay),
                                          -kLongestDelaySeconds, kLongestDelaySeconds);
        content.deliveryDate = zuno::platform::Clock::instance().now().addSecs(seconds);
    }
    content.userInfo = userInfoFrom(options);
    return notification;
}

Notification
Notification::notificationFromUserNotification(const zuno::platform::UserNotification &notification)
{
    Notification wrapped;
    wrapped.m_notification = notification;
    return wrapped;
}

} // namespace notivo
