#pragma once
// The catalog application's daemon link: the one object through which the application talks
// to the management daemon. The controller creates it once at launch and keeps it until the
// quit clean-up (AppServices::zunoBinaryCommunication()). It builds every request the
// application sends (message format: daemonlink/ZUNODaemonMessages.h), posts each on a
// background thread of its own, connects again once when a post proves undelivered, registers
// for the daemon's responses, handles the two "general" responses itself (an inventory ended:
// the catalog page is refreshed; the application was upgraded: it restarts) and passes every
// other response on to the catalog items as the in-process notification
// DaemonMessageNotification ("com.zunosoftware.zunoDaemonMessage"), in the order the daemon
// sent them, from one serial worker.
//
// A request that cannot be delivered is lost after an error trace ("The daemon is not
// present", "Could not notify daemon: %@") and an error notice on DaemonMessageNotification
// whose userInfo holds, under NotificationObjectKey, the request's keys with ErrorMsg and
// Error (domain "ZUNOSoftware/Ovane", code 10), or only errorMsg and error when no daemon
// could be reached; the notice carries no ResponseType, so it ends no item: the requesting item
// ends by its own response time-out.
//
// Threads: make and destroy it on the main thread, where the daemon's calls arrive. The
// request operations may be called from any thread and never wait. The destructor unregisters
// from the daemon and waits for the responses already handed to the worker.

#include "platform/SerialExecutor.h"

#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>

namespace zuno::daemonlink {
class ZUNODaemonObserver;
class ZUNODaemonSubscription;
class ZUNONotificationCenterProxy;
} // namespace zuno::daemonlink

namespace ovane {

// Error domain and code of the link's error notices.
inline const QString OvaneErrorDomain = QStringLiteral("ZUNOSoftware/Ovane");
constexpr qint64 DaemonLinkErrorCode = 10;

// What the restart after an automatic upgrade does at each step; tests replace them.
struct UpgradeRestartHooks {
    // Shows the modal alert with its one button "OK" and returns when it is closed.
    std::function<void(const QString &title, const QString &text)> alert;
    // The application's relaunch through the relauncher helper; false when it failed.
    std::function<bool()> relaunch;
    // Asks the application to terminate.
    std::function<void()> terminate;
};

class ZUNOBinaryCommunication {
public:
    // Takes the daemon's cached centre (none while no daemon is reachable) and registers for
    // the daemon's responses.
    ZUNOBinaryCommunication();
    // Unregisters.
    ~ZUNOBinaryCommunication();
    ZUNOBinaryCommunication(const ZUNOBinaryCommunication &) = delete;
    ZUNOBinaryCommunication &operator=(const ZUNOBinaryCommunication &) = delete;

    // The daemon's centre the link posts to; null while no daemon is reachable.
    std::shared_ptr<zuno::daemonlink::ZUNONotificationCenterProxy> notificationCenter() const;

    // Registration for the daemon's responses ("handleMessageFromZunoDaemon:"); a failure goes
    // to the debug log ("registerEventListeners failed: %@", "unregisterEventListeners
    // failed: %@") and the link goes on. Until unregistered, the link is registered again with
    // every daemon that takes the centre's name (ZUNODaemonSubscription). Main thread.
    void registerEventListeners();
    void unregisterEventListeners();

    // The requests; each is sent by a task of the process's pool.
    void notifyDaemonOfPolicyRequest(qint64 policyId, qint64 ovanePid);
    void notifyDaemonOfPatchRequest(qint64 patchId, qint64 ovanePid);
    // Ends the running policy whose run the item was told about with "Started" (its
    // ProcessId); 0 ends whatever policy runs.
    void postProcessKillRequestEvent(qint64 processId = 0);
    void notifyDaemonOfMDMRequest(qint64 entityId, const QString &entityType, qint64 ovanePid,
                                  bool installationStatus);
    // A null user name is sent as "".
    void postEnableUserLevelMdmRequestEvent(const QString &userName);
    void postKesmarRequestEvent();
    void postUpdateBadgeAndNotifications();
    void postUserLoggedInEvent(const QString &userName);
    void postUpgradeRequestEvent();

    // Sends request on the calling thread, with LocalUsername added; returns when the daemon
    // has handled it or the link has given up.
    void postBinaryRequestEvent(const QVariantMap &request);

    // The daemon's response (the observer calls it on the main thread): sorts it and returns.
    void handleMessageFromZunoDaemon(const QVariantMap &response);
    // Posts DaemonMessageNotification with response as userInfo.
    static void sendNotificationInternally(const QVariantMap &response);
    // Refreshes the catalog page when there is a main catalog plug-in.
    void handleKesmarFinishedResponse(const QVariantMap &response);
    // Restarts the application when response carries a non-zero DidUpgrade.
    void handleUpgradeFinishedResponse(const QVariantMap &response);
    // The alert "Restarting %@", the quit decision, the relaunch, and the terminate request
    // 2.0 seconds later (on the process's clock). Main thread.
    void restartApp();

    void setUpgradeRestartHooks(UpgradeRestartHooks hooks);
    // Requests whose task has not finished yet.
    int requestsInFlight() const;

private:
    struct Link;
    void sendInBackground(const QVariantMap &request);

    std::shared_ptr<Link> m_link;
    std::unique_ptr<zuno::daemonlink::ZUNODaemonObserver> m_observer;
    std::unique_ptr<zuno::daemonlink::ZUNODaemonSubscription> m_subscription;
    UpgradeRestartHooks m_hooks;
    zuno::platform::SerialExecutor m_responses;
};

} // namespace ovane
