#pragma once
// The one notification Notivo posts: built from the command line's options, or taken back
// from the notification centre when the user clicks it.

#include "platform/UserNotification.h"

#include <QVariantMap>

namespace notivo {

class Notification {
public:
    // Title (default "Management Notification"), subtitle and message as given; delivered
    // "deliverydelay" seconds (the text's leading integer) from now, or at once without one;
    // userInfo holds those of entityid, entitytype and messageid (texts) and ovanealert (true)
    // that were given, and is empty when none was.
    static Notification notificationFromUserOptions(const QVariantMap &options);
    static Notification
    notificationFromUserNotification(const zuno::platform::UserNotification &notification);

    const zuno::platform::UserNotification &notification() const { return m_notification; }

private:
    zuno::platform::UserNotification m_notification;
};

} // namespace notivo
