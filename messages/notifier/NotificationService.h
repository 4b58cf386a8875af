#pragma once
// What Notivo does with its command line: posts the notification it describes, or, started
// as root while another user is at the console, runs itself again as that user so that the
// notification reaches that user's desktop; and reports a click to the rest of the system.

#include "clientlib/ZUNOTask/ZUNONotifyingTask.h"
#include "messages/notifier/Notification.h"
#include "platform/UserNotificationCenter.h"

#include <QStringList>
#include <functional>
#include <memory>

namespace notivo {

// The click report, to all sessions, with the clicked notification's userInfo.
inline const QString DidReceiveNotificationName =
    QStringLiteral("com.zunosoftware.zuno.didReceiveNotification");

class NotificationService {
public:
    // arguments is the program's whole command line, its absolute path first.
    NotificationService(std::unique_ptr<zuno::platform::UserNotificationCenter> notificationCenter,
                        const QStringList &arguments,
                        std::unique_ptr<zuno::agent::ZUNONotifyingTask> task =
                            std::make_unique<zuno::agent::ZUNONotifyingTask>());
    virtual ~NotificationService();

    zuno::platform::UserNotificationCenter &notificationCenter() const { return *m_notificationCenter; }
    QString currentLoggedInUser() const { return m_currentLoggedInUser; }

    // Relays to the console user when restartAsLoggedInUser says so, else posts itself.
    void scheduleNotification();
    // Posts the notification of the command line; without a message prints
    // "Require arguments missing.  Message text is required." and posts nothing.
    void scheduleNotificationNow();
    void scheduleNotification(const Notification &notification);
    // Posts the click report, then takes the notification off the screen; done is called once
    // the desktop has answered.
    void didReceiveActivationForNotification(const Notification &notification,
                                             std::function<void()> done = {});

    // Running as root with a console user other than root (and not blank): that user is
    // currentLoggedInUser and the answer is yes.
    bool restartAsLoggedInUser();
    // Runs the whole command line as currentLoggedInUser through su and waits for it; the
    // run is led to the user's session bus, and its outcome is not looked at.
    void runAgainAsLoggedInUser();
    // The name of the user this process runs as.
    virtual QString currentlyRunningUser() const;
    // The console user's name, "" when nobody is logged in there.
    QString currentlyLoggedInUser() const;

private:
    std::unique_ptr<zuno::platform::UserNotificationCenter> m_notificationCenter;
    QString m_currentLoggedInUser;
    QStringList m_arguments;
    std::unique_ptr<zuno::agent::ZUNONotifyingTask> m_task;
};

} // namespace notivo
