#pragma once
// The base of every catalog item (policy, profile, store app, book): the item's identity read
// from its link, its name and icon from the server, joining the queue, the dispatch of the
// daemon's responses to the item's handlers, the response timer with its retries and time-out
// error, the callbacks to the queue row, the volume-purchase prompt and the item's end.
//
// Threads: made, run and timed out on the main thread. Responses arrive on the daemon link's
// worker and are handed at once to the item's own serial worker, which runs the handlers one
// response at a time, in the order of arrival; the completed and pending callbacks are sent
// from the thread on which the item ends or turns pending. The name and icon are fetched on a
// background thread; the change callback is sent on the main thread. Items are shared (std::shared_ptr): the
// queue, its row and the in-flight responses hold them.

#include "catalog/engine/OVDeployableLink.h"
#include "catalog/engine/OVResponseListener.h"
#include "catalog/engine/OVResponseTimer.h"
#include "catalog/engine/OVSystemVersion.h"
#include "catalog/engine/UserLevelMdmItem.h"
#include "catalog/sdk/DialogPanelButtonAction.h"
#include "platform/ZUNOError.h"

#include <QImage>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace zuno::core {
class ZUNOProgressUpdater;
}

namespace ovane {

class OVInstallerQueueInterface;
class OVStatusItemInterface;
class UserLevelMdmInstaller;

// Error domain and codes of the catalog items.
inline const QString ItemErrorDomain = QStringLiteral("ZUNOSoftware/Ovane");
constexpr qint64 ItemOutputErrorCode = 10;
constexpr qint64 ItemTimeoutErrorCode = 20;
constexpr qint64 ItemPolicyErrorCode = 30;

// Whether the client tool ("/usr/local/zuno/bin/zuno", through the tool map) is installed: it
// tells a slow daemon from a computer that is not managed.
bool clientToolInstalled();

// Whether url is a valid http or https address: the only kind of link from an answer that an
// item hands to the system's opener or downloads (a file or application link would be opened
// or run).
bool isWebLink(const QUrl &url);

// The application image an item shows until (or unless) the server gives its own.
inline const QString DefaultItemImageName = QStringLiteral("Package.icns");

class OVDeployableObject : public std::enable_shared_from_this<OVDeployableObject>,
                           public DialogPanelButtonAction,
                           public UserLevelMdmItem {
public:
    // Called with the error the item ended with, or nullopt for a good end.
    using CompletedCallback = std::function<void(const std::optional<zuno::ZUNOError> &)>;
    // Called on the main thread when the item's name and icon have arrived.
    using ChangeCallback = std::function<void(OVDeployableObject &)>;
    // Called when the item waits for something outside and lets the queue move on.
    using PendingCallback = std::function<void()>;

    OVDeployableObject();
    virtual ~OVDeployableObject();
    OVDeployableObject(const OVDeployableObject &) = delete;
    OVDeployableObject &operator=(const OVDeployableObject &) = delete;

    // Sets the link and reads entity_id from its "product".
    void setOvUrl(const QString &link);
    QString ovUrl() const { return m_ovUrl; }
    const OVLinkParameters &parameters() const { return m_parameters; }

    qint64 entityId() const { return m_entityId; }
    void setEntityId(qint64 id) { m_entityId = id; }
    QString entityType() const { return m_entityType; }
    QString requestType() const { return m_requestType; }
    int daemonResponseTimeout() const { return m_daemonResponseTimeout; }
    int maxRunRetries() const { return m_maxRunRetries; }
    // The item's display type; the duplicate test compares it with the id.
    virtual QString classDisplayName() const { return QStringLiteral("Policy"); }

    QString name() const;
    void setName(const QString &name);
    // The name a message gives the item: its name, or "This item" when it has none (the server
    // gave none, or it has not come yet).
    QString nameForMessages() const;
    QString errorMsg() const;
    void setErrorMsg(const QString &message);
    qint64 errorCode() const { return m_errorCode; }
    QString redirectURL() const;
    bool isExecuting() const override { return m_isExecuting; }

    // The installer's flags read by the queue.
    bool requiresKesmar() const { return m_requiresKesmar; }
    bool enableUserLevelMdm() const { return m_enableUserLevelMdm; }
    void setEnableUserLevelMdm(bool enable) { m_enableUserLevelMdm = enable; }
    bool userLevelMdmEnabled() const { return m_userLevelMdmEnabled; }
    // The item waits for the user to accept a volume-purchase invitation.
    bool waitingForVpp() const { return m_waitingForVpp; }
    // An error the item keeps for its row.
    std::optional<zuno::ZUNOError> installError() const;
    void setInstallError(const std::optional<zuno::ZUNOError> &error);

    QImage image() const;
    void setImage(const QImage &image);
    // The status item that shows the item's texts: the toolbar's, unless set otherwise;
    // none once the item waits for a volume-purchase invitation. Not owned.
    OVStatusItemInterface *itunesToolBarItem() const;
    void setItunesToolBarItem(OVStatusItemInterface *item);

    // Joins queue, unless it holds an unfinished item with the same id and display type.
    void checkAndAddToQueue(OVInstallerQueueInterface &queue);

    void setNotifyCompleted(CompletedCallback callback);
    void setNotifyChange(ChangeCallback callback);
    void setNotifyPending(PendingCallback callback);

    // Name and icon from the server, at most two attempts, on the calling thread (not the
    // main thread: a failed attempt sleeps 5 s).
    void getImageAndName();
    // getImageAndName as a task of the process's pool, which holds the item until it ends.
    void fetchImageAndNameInBackground();
    // Whether the fetch may set the name.
    virtual bool shouldSetName() const { return true; }
    virtual QImage defaultImage() const;

    // Sends the item's request (main thread).
    virtual void run() {}
    // Stops the item: only a run the item was told about is ended.
    virtual void kill();
    // The good end.
    virtual void complete();
    // A "Finished" of the link reached the item while it was not executing.
    virtual void finishedAfterCancel() {}
    // The failure text for the row; empty for none.
    virtual QString parseErrorMessage() { return {}; }
    virtual double percentComplete() { return -1.0; }

    // The item's progress model, made by its first run; none before.
    std::shared_ptr<zuno::core::ZUNOProgressUpdater> progressUpdater() const;
    // Called by the progress model on the main thread when the value shown changed.
    void setNotifyProgress(std::function<void(zuno::core::ZUNOProgressUpdater &)> callback);
    // Makes and starts the progress model once.
    void startProgressUpdater();
    // Adds default segments to the progress model until it has n.
    void checkProgressSegments(int n);

    // Registers for the daemon's responses; a second call does nothing.
    void registerForDaemonResponses();
    void removeObservers();
    bool isRegistered() const;

    // One response (on the item's worker).
    void zunoDaemonResponse(const QVariantMap &response);

    void startFeedbackTimer() override;
    void stopFeedbackTimer() override;
    bool feedbackTimerRunning() const { return m_feedbackTimer.isRunning(); }
    void timerExpirationForPolicyRetry();
    void handleTimeoutError(const std::optional<zuno::ZUNOError> &error);

    // The status text of the toolbar's status item.
    void updateItunesView(const QString &text) override;
    QString lastItunesProgressMessage() const;
    // The status item shows the last status text with an indeterminate bar (a pending item
    // that becomes the queue's current one again).
    void restoreProgressBar();
    // Runs the calling thread's event loop for seconds (on the process clock).
    static void pause(int seconds);
    // The application's error notice. The reason of a failed item (the text its row gives as
    // its tool tip) follows the message as a paragraph of its own.
    static void displayErrorPopup(const QString &heading, const QString &message, const QString &reason = {});

    // The volume-purchase prompt on the application's dialog panel (main thread); its answer
    // comes back through buttonClicked.
    void promptForVpp();
    void buttonClicked(QObject *sender, int reason) override;
    // Goes to the volume-purchase page of redirectURL (http and https only).
    void processVpp();

    // The answers of the user-level MDM enabler. After enabling, the item waits 10 s and
    // sends its own request, unless it has ended meanwhile.
    void userLevelMdmInstallationCompleted() override;
    void userLevelMdmInstallationFailed(const QString &text) override;
    // Sends the item's request once user-level MDM is enabled.
    virtual void startMDMAction() {}
    // The item's user-level MDM enabler; none before the first run that enables.
    std::shared_ptr<UserLevelMdmInstaller> userLevelMdmInstaller() const;

protected:
    virtual void messageReceived() { stopFeedbackTimer(); }
    // The run began; response holds its ProcessId.
    virtual void started(const QVariantMap &) {}
    virtual void outputData(const QVariantMap &) {}
    virtual void finished() {}
    virtual void handleError(const zuno::ZUNOError &) {}
    virtual void handlePolicyError(const zuno::ZUNOError &) {}
    // The process id of the item's own running run, when it has one to end.
    virtual std::optional<qint64> runningProcessId() const { return std::nullopt; }

    void setEntityType(const QString &type) { m_entityType = type; }
    void setRequestType(const QString &type) { m_requestType = type; }
    void setDaemonResponseTimeout(int seconds) { m_daemonResponseTimeout = seconds; }
    void setMaxRunRetries(int retries) { m_maxRunRetries = retries; }
    void setExecuting(bool executing) { m_isExecuting = executing; }
    // The item's request went out and its run has not started yet: a "PolicyError" reaches the
    // item before "Started" only then. Every end of the item (sendCompleted) clears it.
    void setWaitingForStart(bool waiting) { m_waitingForStart = waiting; }
    void setRequiresKesmar(bool kesmar) { m_requiresKesmar = kesmar; }
    void setWaitingForVpp(bool waiting) { m_waitingForVpp = waiting; }
    void setRedirectURL(const QString &link);
    // The start of a run: no failure text yet, executing, the status text "gathering
    // information", the progress model started.
    void startup();
    void sendCompleted(const std::optional<zuno::ZUNOError> &error);
    void sendPending();
    // Tells the row that the item's percentage changed (when it follows the progress model).
    void sendProgressChange();
    // Makes the item's enabler once and starts it: user-level MDM is enabled before
    // startMDMAction.
    void startUserLevelMdmInstallation();
    // Registers for the responses, then asks the daemon to install (or, when installed, to
    // remove) this profile, App Store app or book.
    void requestMDMActionFromDaemon(bool installed);
    // Asks the main catalog plug-in to refresh its page (main thread, not waited for).
    static void refreshCatalogPage();
    // The failure text of an item that keeps its outcome: errorMsg when there is one, else
    // the description of installError, else none.
    QString storedFailureText() const;
    // Whether the system is 10.8 or older: chooses the volume-purchase texts and path.
    virtual bool tenEightOrBelow() const;

private:
    bool fetchImageAndNameOnce(const QString &url);
    bool isOwnResponse(const QVariantMap &response) const;
    void dispatchOwnResponse(const QString &type, const QVariantMap &response);

    QString m_ovUrl;
    OVLinkParameters m_parameters;
    std::atomic<qint64> m_entityId{0};
    QString m_entityType;
    QString m_requestType;
    int m_daemonResponseTimeout = 10;
    int m_maxRunRetries = 0;
    int m_runRetryCount = 0; // main thread only; never reset
    std::atomic<bool> m_isExecuting{false};
    std::atomic<bool> m_waitingForStart{false};
    std::atomic<qint64> m_errorCode{0};
    std::atomic<bool> m_requiresKesmar{false};
    std::atomic<bool> m_enableUserLevelMdm{false};
    std::atomic<bool> m_userLevelMdmEnabled{false};
    std::atomic<bool> m_waitingForVpp{false};
    std::atomic<OVStatusItemInterface *> m_itunesToolBarItem{nullptr};
    std::atomic<bool> m_hasOwnStatusItem{false};

    mutable std::mutex m_mutex; // the texts and callbacks below
    QString m_name;
    QString m_errorMsg;
    QString m_redirectURL;
    QString m_lastItunesProgressMessage;
    QImage m_image;
    std::optional<zuno::ZUNOError> m_installError;
    CompletedCallback m_notifyCompleted;
    ChangeCallback m_notifyChange;
    PendingCallback m_notifyPending;
    std::function<void(zuno::core::ZUNOProgressUpdater &)> m_notifyProgress;
    std::shared_ptr<zuno::core::ZUNOProgressUpdater> m_progressUpdater;
    std::shared_ptr<UserLevelMdmInstaller> m_userLevelMdmInstaller;

    OVResponseListener m_responses;
    OVResponseTimer m_feedbackTimer;
};

} // namespace ovane
