#pragma once
// Notivo's run: schedules on start and decides when the program ends.
//
// The desktop's notification service cannot start Notivo again for a click, so a delivered
// notification is watched by the running program when the service reports clicks: a click
// is reported and ends it, a close ends it, and after 24 hours it ends anyway. Otherwise the
// program ends at delivery, or 5 seconds after scheduling when nothing was delivered (a
// relay, a missing message) and no notification is still on its way (waiting for its date
// or for the desktop's answer). Every end is status 0. Timers read Clock.h.

#include "messages/notifier/NotificationService.h"
#include "platform/UserNotificationCenterDelegate.h"

#include <QObject>
#include <functional>
#include <memory>

namespace notivo {

class AppDelegate : public zuno::platform::UserNotificationCenterDelegate {
public:
    // Called once, with the program's status, when the run is over.
    using Exit = std::function<void(int status)>;

    // Becomes the delegate of the service's notification centre.
    AppDelegate(std::unique_ptr<NotificationService> notificationService, Exit exit);
    ~AppDelegate() override;

    // Call from the running event loop.
    void applicationDidFinishLaunching();
    NotificationService &notificationService() const { return *m_notificationService; }

    void didDeliverNotification(zuno::platform::UserNotificationCenter &center,
                                const zuno::platform::UserNotification &notification) override;
    void didActivateNotification(zuno::platform::UserNotificationCenter &center,
                                 const zuno::platform::UserNotification &notification) override;
    void didCloseNotification(zuno::platform::UserNotificationCenter &center,
                              const zuno::platform::UserNotification &notification) override;
    void didFailToDeliverNotification(zuno::platform::UserNotificationCenter &center,
                                      const zuno::platform::UserNotification &notification,
                                      const zuno::ZUNOError &error) override;

private:
    void endUnlessWaiting();
    void end();

    std::unique_ptr<NotificationService> m_notificationService;
    Exit m_exit;
    bool m_awaitingActivation = false;
    bool m_ended = false;
    // The context of the delegate's timers: none fires after the delegate has gone.
    QObject m_timers;
};

} // namespace notivo
