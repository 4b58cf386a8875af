#pragma once
// What the agent does for the management daemon and for clicks on the system's notifications:
// the daemon's requests for its user (policy runs with their output streamed, kills, user-level
// MDM, inventory, notify) and the policies a click starts. LaunchAgentCommand owns one from its
// initialisation on and passes its requests and clicks here.
//
// Threads: made, asked and ended on the main thread, except sendAnswer, startWorker's work and
// updateBadgeQuantity, which run on any thread. The main thread never waits on a child: policy
// runs take the policy queue's worker, MDM, inventory and notify runs a thread each, and the
// daemon's call is answered from the main thread when its work is done (a "Kill" at once, also
// while a policy runs). The end ends the policy runs and the notify run going, then joins every
// thread.

#include "agent/AgentDaemonLink.h"
#include "agent/OvanePreferences.h"
#include "agent/PolicyRun.h"
#include "agent/StrategyCommand.h"
#include "agent/ZBLocalTask.h"
#include "daemonlink/ZUNOObserverReply.h"
#include "platform/TrackedTask.h"

#include <QObject>
#include <QVariantMap>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace zuno::agent {

class AgentRequests {
public:
    // reports names the agent's user and posts its reports; link carries the daemon's calls.
    // Neither is owned; both outlive this object.
    AgentRequests(StrategyCommand &reports, AgentDaemonLink &link,
                  std::shared_ptr<OvanePreferences> ovanePrefs);
    // Ends the policy runs and the notify run going, then joins every worker.
    ~AgentRequests();
    AgentRequests(const AgentRequests &) = delete;
    AgentRequests &operator=(const AgentRequests &) = delete;

    // The policy queue's end (its running run is waited for); the destructor's first step, for
    // an owner that must end the runs before what they answer through.
    void endPolicyRuns();

    void registerForOvaneMessageRelayedFromDaemon();
    void requestFromZunoDaemon(const QVariantMap &request, const daemonlink::ZUNOObserverReply &reply);
    void ovanePolicyStartRequest(const QVariantMap &request,
                                 const std::optional<daemonlink::ZUNOObserverReply> &reply = std::nullopt);
    void ovanePolicyKillRequest(const QVariantMap &request);
    void startEnableUserLevelMdmRequest(const QVariantMap &request,
                                        const daemonlink::ZUNOObserverReply &reply);
    void enableUserLevelMdmRequest(const QVariantMap &request);
    void ovaneKesmarStartRequest(const QVariantMap &request, const daemonlink::ZUNOObserverReply &reply);
    void performBackgroundKesmar(const QVariantMap &request);
    // The client tool's notify run, one at a time: a call while one goes returns at once, and
    // that run is followed by one more, which serves every call that came meanwhile (it starts
    // after them, so the badge it leaves is never older than they are). Nothing is held while
    // the tool runs: a run that hangs holds up no later call, only the run that is to follow it,
    // and no longer than the run's bound (kNotifyRunBoundSeconds on the process's clock), after
    // which it is ended with a line in the client log.
    void updateBadgeQuantity();
    // The notify run on a worker delayMs from now; the requests that come meanwhile join it.
    void updateBadgeQuantityAfter(qint64 delayMs);
    // One answer (a response dictionary) to the daemon, Username set: asynchronously from the
    // main thread, from other threads when the daemon has taken it, so that a thread's answers
    // keep their order.
    void sendAnswer(const QVariantMap &answer);

    // A trusted click: a catalog alert goes to OvaneNotifications, else processPolicy.
    void clicked(const QVariantMap &userInfo);
    void retrieveOvanePath();
    void processPolicy(const QVariantMap &userInfo);
    QString ovanePath() const { return m_ovanePath; }

    // Runs work as a task of the process's pool; the end waits for it.
    void startWorker(std::function<void()> work);

    // Far more than the client tool's notify run ever takes: only a run that hangs reaches it.
    static constexpr qint64 kNotifyRunBoundSeconds = 5 * 60;

private:
    // The directory user of this computer, asked of the server at vrqUrl (policy worker).
    QString lookUpUser(const QString &vrqUrl, bool allowInvalidCertificate);
    // After a notify run: the runner of the one that follows it, or null when none does.
    std::shared_ptr<ZBLocalTask> nextNotifyRun();
    // Ends the notify run going; none starts after it.
    void endNotifyRuns();

    StrategyCommand &m_reports;
    AgentDaemonLink &m_link;
    std::unique_ptr<PolicyQueue> m_policyQueue;
    // The console user's catalog preferences as of the agent's start; the policy worker's.
    std::shared_ptr<OvanePreferences> m_ovanePrefs;
    QString m_ovanePath;
    // The runner of the notify run going (null while none goes), whether one more must follow
    // it, and whether the end has come; held only to read and change them. The end signals the
    // runner after the lock, through a handle of its own.
    std::mutex m_badgeMutex;
    std::shared_ptr<ZBLocalTask> m_badgeTask;
    bool m_badgeAgain = false;
    bool m_notifyRunsEnded = false;
    bool m_badgePending = false;
    // What the delayed notify run waits on; it goes with this object.
    QObject m_context;
    // The MDM, inventory, notify and message-window runs, each a task of the process's pool.
    std::vector<std::unique_ptr<platform::TrackedTask>> m_workers;
};

} // namespace zuno::agent
