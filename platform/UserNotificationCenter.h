#pragma once
// The desktop's notifications for the user: a program hands one over for now or for a later
// date, hears through its delegate when it is shown, clicked or closed, and takes it away.
//
// On Linux the desktop's notification service (org.freedesktop.Notifications on the session
// bus) shows it: the title as summary, the subtitle and the informative text on two lines as
// body (escaped when the service reads markup), one default action "Open" so that a click on
// the bubble is reported, and the program's desktop entry as a hint. Nothing keeps a
// notification for a program that has ended: one for a later date waits in this process
// (on the clock of Clock.h), and a click reaches only a program that still runs, and only
// when the service reports clicks at all (reportsActivation()).
//
// Threads: use a centre on one thread with an event loop (the main thread); its delegate is
// called there, from that loop.

#include "platform/UserNotification.h"
#include "platform/UserNotificationCenterDelegate.h"

#include <QList>
#include <functional>
#include <memory>

namespace zuno::platform {

class UserNotificationCenter {
public:
    // applicationName is the name the desktop shows; desktopEntry names the program's
    // .desktop file without its suffix.
    UserNotificationCenter(const QString &applicationName, const QString &desktopEntry);
    // Notifications still waiting for their date are dropped; delivered ones stay on screen.
    ~UserNotificationCenter();
    UserNotificationCenter(const UserNotificationCenter &) = delete;
    UserNotificationCenter &operator=(const UserNotificationCenter &) = delete;

    void setDelegate(UserNotificationCenterDelegate *delegate); // not owned

    // Delivers notification at its delivery date, at once when it has none or it has passed.
    void scheduleNotification(const UserNotification &notification);
    // The notifications not delivered yet: waiting for their date or for the desktop's answer.
    QList<UserNotification> scheduledNotifications() const;
    // Whether the desktop reports a click on a delivered notification; known once one was
    // delivered.
    bool reportsActivation() const;
    // Takes a delivered notification off the screen; done, when given, is called once the
    // desktop has answered (or failed to).
    void removeDeliveredNotification(const UserNotification &notification, std::function<void()> done = {});

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace zuno::platform
