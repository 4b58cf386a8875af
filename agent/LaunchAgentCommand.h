#pragma once
// The verb that runs the per-user agent: "launchAgent", and every word zunoAgent does not
// know. It makes sure one agent runs per user, watches the user's applications, the machine's
// power, the session, the screen saver, the screen lock and the logout, and a few
// notifications of the system's own programs, and reports each event to the management
// daemon. The restricted-software strategy rides on the same events and reports through it.
// It serves the daemon's requests for its user (policy runs with their output streamed, kills,
// user-level MDM, inventory, notify) through an AgentRequests. It then turns the event loop
// until a stop request or a guest logout.
//
// Threads: everything runs on the main thread, except postNotificationToDaemon, which any
// thread may call. The main thread never waits on a child for a request
// (agent/AgentRequests.h says where each one runs).

#include "agent/AgentDaemonLink.h"
#include "agent/AgentListeners.h"
#include "agent/AgentMessageWindows.h"
#include "agent/AgentPidFile.h"
#include "agent/AgentRequests.h"
#include "agent/AgentRescanTimer.h"
#include "agent/EnforceRestrictionsAgentStrategy.h"
#include "agent/OvanePreferences.h"
#include "agent/PolicyRun.h"
#include "agent/StrategyCommand.h"
#include "agent/ZBCommand.h"
#include "agent/ZBHelpDelegate.h"
#include "daemonlink/ZUNOObserverReply.h"
#include "platform/DistributedNotificationCenter.h"
#include "support/ZUNOSystemInformation.h"

#include <QList>
#include <QObject>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace zuno::platform {
class Workspace;
class DesktopNotifications;
} // namespace zuno::platform

namespace zuno::agent {

class LaunchAgentCommand : public ZBCommand, public ZBHelpDelegate {
public:
    using StrategyFactory = std::function<std::unique_ptr<EnforceRestrictionsAgentStrategy>()>;
    // How the strategy is made (tests hand in one with fakes); nullptr restores the default.
    static void setStrategyFactory(StrategyFactory factory);
    // Seconds between two rescans of the running processes.
    static constexpr qint64 RescanIntervalMs = 15000;
    static constexpr qint64 BadgeDelayMs = 2000;

    LaunchAgentCommand();
    ~LaunchAgentCommand() override;

    int execute() override;

    QString helpText() const override { return QStringLiteral("\nUsage:\t zuno launchAgent\n"); }
    QString hiddenHelp() const override { return ZBCommand::hiddenHelp(); }
    QString shortHelpText() const override
    {
        return QStringLiteral("Sends events on a per user basis to the zuno daemon.");
    }
    bool hiddenVerb() const override { return true; }
    bool rootRequired() const override { return false; }

    // The report operation: userInfo (or none) with "Username" set to the agent's user, posted
    // to the daemon without waiting; failures are dropped.
    void postNotificationToDaemon(const QString &name, const QVariantMap &userInfo = {});
    QString userName() const { return m_userName; }
    bool activated() const { return m_activated; }
    bool rescanTimerRunning() const { return m_rescanTimer.running(); }
    EnforceRestrictionsAgentStrategy *strategy() const { return m_enfStrat.get(); }

    // Listeners: the whole set when the session is active, else only the session's return.
    // Installing replaces what was installed before.
    void registerEventListeners();
    void registerDeactivatedListeners();
    void unregisterListeners();

    void checkShouldBeActive();
    void activatedApplication();
    void grabAlreadyRunningApps();
    bool elevatePrivileges();
    bool isGuestAccountOnTenNine() const;
    bool isTenNine() const;
    bool isGuestAccount() const;
    bool isAgentAlreadyRunning() const
    {
        return AgentPidFile::forUser(m_userName).agentOf(m_uid).has_value();
    }
    void checkAgentAlreadyRunningForCurrentUser() { AgentPidFile::forUser(m_userName).endAgentOf(m_uid); }
    void writePIDFile();
    void startFewSecondsTimer() { m_rescanTimer.start(); }
    void stopFewSecondsTimer() { m_rescanTimer.stop(); }
    void fewSecondHandler();
    // The logout notification's name for the running system's version.
    QString logoutEventName() const;

    // Handlers of the listener table.
    void modernActivatedApplication(const QVariantMap &application);
    void launchingApplication(const QVariantMap &application);
    void launchedApplication(const QVariantMap &application);
    void terminatedApplication(const QVariantMap &application);
    void systemSleep();
    void systemWake();
    void systemPowerOff();
    void workspaceActivated();
    void workspaceDeactivated();
    void screenSaverActivated(const QVariantMap &userInfo);
    void screenSaverDeactivated();
    void screenLocked();
    void screenUnlocked();
    void userLogOut();
    void kesmarStarting(const platform::DistributedNotification &notification);
    void updateBadgeQuantityDelayed(const platform::DistributedNotification &notification);
    void updateBadgeQuantity() { m_requests->updateBadgeQuantity(); }
    void stopAgent(const platform::DistributedNotification &notification);
    void removeAgent(const platform::DistributedNotification &notification);
    void handleAnyNotification(const platform::DistributedNotification &notification);
    // The message window (zunoHelper) with message and an OK button, on a worker; a root
    // agent shows it as its user, in the console session's display when that is the user's.
    // The agent's end closes a window still open.
    void displayMessage(const QString &message);
    // A click on one of the system's notifications (Notivo's report): only from the agent's
    // own user or root. A catalog alert goes to OvaneNotifications; a click with a "policyid"
    // of decimal digits naming a positive number starts that policy in the queue.
    void notificationMessageActivated(const platform::DistributedNotification &notification);
    // Ovane's place from the client preferences, kept for the run; stays empty (one client-log
    // line) when they cannot be read.
    void retrieveOvanePath() { m_requests->retrieveOvanePath(); }
    void processPolicy(const QVariantMap &userInfo) { m_requests->processPolicy(userInfo); }
    QString ovanePath() const { return m_requests->ovanePath(); }

    // The daemon's requests, served by the agent's AgentRequests from onInitialize on. reply is
    // the daemon's call, answered as each request decides. A policy run: "MessageReceived" now,
    // the run in its turn; reply (when a daemon's) after its last answer.
    void registerForOvaneMessageRelayedFromDaemon()
    {
        m_requests->registerForOvaneMessageRelayedFromDaemon();
    }
    void requestFromZunoDaemon(const QVariantMap &request, const daemonlink::ZUNOObserverReply &reply)
    {
        m_requests->requestFromZunoDaemon(request, reply);
    }
    void ovanePolicyStartRequest(const QVariantMap &request,
                                 const std::optional<daemonlink::ZUNOObserverReply> &reply = std::nullopt)
    {
        m_requests->ovanePolicyStartRequest(request, reply);
    }
    void ovanePolicyKillRequest(const QVariantMap &request) { m_requests->ovanePolicyKillRequest(request); }
    void startEnableUserLevelMdmRequest(const QVariantMap &request,
                                        const daemonlink::ZUNOObserverReply &reply)
    {
        m_requests->startEnableUserLevelMdmRequest(request, reply);
    }
    void enableUserLevelMdmRequest(const QVariantMap &request)
    {
        m_requests->enableUserLevelMdmRequest(request);
    }
    void ovaneKesmarStartRequest(const QVariantMap &request, const daemonlink::ZUNOObserverReply &reply)
    {
        m_requests->ovaneKesmarStartRequest(request, reply);
    }
    void performBackgroundKesmar(const QVariantMap &request) { m_requests->performBackgroundKesmar(request); }

    // Ends the run loop at its next turn with status; tests and the system's end request.
    void exitWithStatus(int status);

protected:
    QString className() const override { return QStringLiteral("LaunchAgentCommand"); }
    void preInitialize() override;
    void onInitialize() override;
    // The user the agent works for; a subclass may name another one after preInitialize.
    void setUserName(const QString &name) { m_userName = name; }

private:
    using Forwarder = StrategyCommandForwarder<LaunchAgentCommand>;
    void postWorkspaceActivatedMessageToDaemon();
    bool isAtLeast(const QString &version) const;
    QVariantMap withActiveApplication(const QVariantMap &userInfo = {}) const;
    void postWithActiveApplication(const QString &name);
    // Reports name as the machine goes to sleep or off, which waits for it a little.
    void reportBeforeSleep(const QString &name);
    void unloadSelf(const QStringList &launchctlArguments);
    void terminationRequested();
    // Runs an event's handler; a ZUNOException that leaves it ends the run, and execute
    // throws it on.
    void runHandler(const std::function<void()> &handler);

    bool m_exitLaunchAgent = false;
    int m_exitStatus = 0;
    bool m_allNotifications = false;
    bool m_activated = false;
    bool m_stopping = false;
    std::exception_ptr m_escaped;
    platform::Workspace *m_workspace = nullptr;
    platform::DesktopNotifications *m_desktop = nullptr;
    platform::DistributedNotificationCenter *m_notificationCenter = nullptr;
    std::unique_ptr<AgentDaemonLink> m_daemonLink;
    QString m_userName;
    std::unique_ptr<EnforceRestrictionsAgentStrategy> m_enfStrat;
    std::shared_ptr<Forwarder> m_forwarder;
    uint m_uid = 0;
    support::ZUNOSystemInformation m_systemInfo;

    std::unique_ptr<AgentListeners> m_listeners;
    // The system's end request is heard for the whole run, whatever listeners are installed.
    std::unique_ptr<QObject> m_runContext;

    AgentRescanTimer m_rescanTimer{RescanIntervalMs, [this] { runHandler([this] { fewSecondHandler(); }); }};

    // The console user's catalog preferences as of the agent's start; the policy worker's.
    std::shared_ptr<OvanePreferences> m_ovanePrefs;
    // The daemon's requests and the clicks (its workers serve the agent too).
    std::unique_ptr<AgentRequests> m_requests;
    AgentMessageWindows m_messageWindows;
};

} // namespace zuno::agent
