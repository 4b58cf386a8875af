#pragma once
// Hears what becomes of the notifications a user-notification centre delivers; every method
// is optional.

#include "platform/UserNotification.h"
#include "platform/ZUNOError.h"

namespace zuno::platform {

class UserNotificationCenter;

class UserNotificationCenterDelegate {
public:
    virtual ~UserNotificationCenterDelegate() = default;
    // The desktop shows it; notification.identifier holds the desktop's number.
    virtual void didDeliverNotification(UserNotificationCenter &, const UserNotification &) {}
    // The user clicked it.
    virtual void didActivateNotification(UserNotificationCenter &, const UserNotification &) {}
    // It went away without a click (dismissed or expired), not by removeDeliveredNotification.
    virtual void didCloseNotification(UserNotificationCenter &, const UserNotification &) {}
    // The desktop could not take it (no notification service, for one).
    virtual void didFailToDeliverNotification(UserNotificationCenter &, const UserNotification &,
                                              const ZUNOError &)
    {
    }
};

} // namespace zuno::platform
