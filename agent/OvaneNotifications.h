#pragma once
// A clicked notification that announces a catalog item: opens Ovane when it does not run,
// then, 2 seconds later when it had to be opened, lowers the badge count by one and tells
// Ovane of the click ("com.zunosoftware.ovane.badgeUpdate", then
// "com.zunosoftware.ovane.notificationClicked" with the notification's userInfo, both to the
// current session). The pause is a timer on the calling thread's event loop, which keeps
// turning meanwhile; what follows it does not need this object any more.
//
// Ovane runs detached in the console's graphical session (platform/SessionLauncher.h).

#include "agent/OvanePreferences.h"
#include "daemonlink/OvaneBadgeContract.h"

#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <memory>
#include <optional>

namespace zuno::platform {
class ProcessTable;
}

namespace zuno::agent {

using daemonlink::OvaneBadgeUpdateNotification;
using daemonlink::OvaneNotificationClickedNotification;

class OvaneNotifications {
public:
    // The preferences of the console user of this moment.
    OvaneNotifications();
    // With given preferences (tests, or a caller that keeps its own).
    explicit OvaneNotifications(std::shared_ptr<OvanePreferences> prefs);
    ~OvaneNotifications();
    OvaneNotifications(const OvaneNotifications &) = delete;
    OvaneNotifications &operator=(const OvaneNotifications &) = delete;

    // Ovane's executable, or a folder that holds an executable named "Ovane".
    QString ovanePath() const { return m_ovanePath; }
    void setOvanePath(const QString &path) { m_ovanePath = path; }
    OvanePreferences &ovanePrefs() { return *m_ovanePrefs; }

    // The process table isOvaneRunning reads (the kernel's unless set). Not owned.
    void setProcessTable(const platform::ProcessTable *table) { m_processTable = table; }

    // Whether the click's userInfo marks a catalog alert: the boolean value of "ovanealert".
    static bool isOvaneNotification(const QVariantMap &userInfo);
    // Opens Ovane when needed and reports the click.
    void processOvaneNotification(const QVariantMap &userInfo);

    // Steps of the above.
    // Calls then at once when Ovane runs, else launches it and calls then 2 seconds later.
    void launchOvaneIfNotRunning(const std::function<void()> &then);
    bool isOvaneRunning() const;
    std::optional<QVariantList> runningProcesses() const;
    // Whether a process entry's "path" ends in the component "Ovane".
    static bool processIsOvane(const QVariantMap &process);
    void launchOvane();
    bool launchApplicationWithPath(const QString &path);
    void tellOvaneAboutNotification(const QVariantMap &userInfo);

private:
    QString m_ovanePath;
    std::shared_ptr<OvanePreferences> m_ovanePrefs;
    const platform::ProcessTable *m_processTable = nullptr;
};

} // namespace zuno::agent
