#include "agent/AgentRequests.h"

#include "agent/OvaneNotifications.h"
#include "agent/ZBLocalTask.h"
#include "agent/ZBLogging.h"
#include "agent/ZUNOPrefsFile.h"
#include "daemonlink/ZUNODaemonMessages.h"
#include "daemonlink/ZUNONotificationCenter.h"
#include "platform/Clock.h"
#include "platform/RunLoop.h"
#include "platform/ZUNOException.h"

#include <algorithm>
#include <utility>

namespace zuno::agent {

using daemonlink::ZUNOObserverReply;
using daemonlink::ZUNODaemonMessages::responseTo;
using platform::RunLoop;

AgentRequests::AgentRequests(StrategyCommand &reports, AgentDaemonLink &link,
                             std::shared_ptr<OvanePreferences> ovanePrefs)
    : m_reports(reports), m_link(link), m_policyQueue(std::make_unique<PolicyQueue>()),
      m_ovanePrefs(std::move(ovanePrefs))
{
}

AgentRequests::~AgentRequests()
{
    endPolicyRuns();
    endNotifyRuns();
    for (const auto &worker : m_workers)
        worker->wait();
    m_workers.clear();
}

void AgentRequests::endPolicyRuns()
{
    m_policyQueue.reset();
}

void AgentRequests::registerForOvaneMessageRelayedFromDaemon()
{
    // Once per daemon: a later activation finds the registration in place, and a new daemon
    // gets it from the link's subscription.
    m_link.subscribe(daemonlink::AgentRequestEventName, daemonlink::RequestFromZunoDaemonSelector,
                     [this](const QVariantMap &request, const ZUNOObserverReply &reply) {
                         requestFromZunoDaemon(request, reply);
                     });
}

void AgentRequests::requestFromZunoDaemon(const QVariantMap &request, const ZUNOObserverReply &reply)
{
    using namespace daemonlink;
    if (!ZUNODaemonMessages::agentActsOnRequest(request, m_reports.userName())) {
        reply.finish();
        return;
    }
    const QString entityType = request.value(EntityTypeKey).toString();
    const QString requestType = request.value(RequestTypeKey).toString();
    if (entityType == PolicyEntity && requestType == TriggerPolicyRequest) {
        ovanePolicyStartRequest(request, reply);
    } else if (entityType == PolicyEntity && requestType == KillRequest) {
        ovanePolicyKillRequest(request);
        reply.finish();
    } else if (entityType == ConfigProfileEntity && requestType == EnableUserLevelMdmRequest) {
        startEnableUserLevelMdmRequest(request, reply);
    } else if (entityType == GeneralEntity && requestType == KesmarRequest) {
        ovaneKesmarStartRequest(request, reply);
    } else if (entityType == GeneralEntity && requestType == TriggerNotifyRequest) {
        startWorker([this, reply] {
            updateBadgeQuantity();
            RunLoop::runOnMainThread([reply] { reply.finish(); });
        });
    } else {
        ZBLogging::logEventAndPrintVerbose(ZUNODaemonMessages::unhandledRequestText(request));
        reply.finish();
    }
}

void AgentRequests::ovanePolicyStartRequest(const QVariantMap &request,
                                            const std::optional<ZUNOObserverReply> &reply)
{
    auto run = std::make_shared<PolicyRun>(
        request, [this](const QVariantMap &answer) { sendAnswer(answer); },
        [this](const QString &vrqUrl, bool allowInvalidCertificate) {
            return lookUpUser(vrqUrl, allowInvalidCertificate);
        });
    if (reply)
        run->setOnFinished([reply = *reply] { RunLoop::runOnMainThread([reply] { reply.finish(); }); });
    run->sendMessageReceived();
    m_policyQueue->enqueue(std::move(run));
}

QString AgentRequests::lookUpUser(const QString &vrqUrl, bool allowInvalidCertificate)
{
    return m_ovanePrefs->retrieveLoggedInUserWithVrqUrl(vrqUrl, allowInvalidCertificate);
}

void AgentRequests::clicked(const QVariantMap &userInfo)
{
    ZBLogging::printlnVerbose(QStringLiteral("Notification action was clicked."));
    OvaneNotifications notifications;
    if (m_ovanePath.isEmpty())
        retrieveOvanePath();
    notifications.setOvanePath(m_ovanePath);
    if (OvaneNotifications::isOvaneNotification(userInfo))
        notifications.processOvaneNotification(userInfo);
    else
        processPolicy(userInfo);
}

void AgentRequests::retrieveOvanePath()
{
    try {
        m_ovanePath = ZUNOPrefsFile().ovaneAppPath();
    } catch (const ZUNOException &exception) {
        // Without the client preferences Ovane cannot be found; the click is handled all the same.
        ZBLogging::logEvent(
            QStringLiteral("Ovane's location is unknown: %1: %2").arg(exception.name(), exception.reason()));
    }
}

void AgentRequests::processPolicy(const QVariantMap &userInfo)
{
    // Only a plain positive decimal number names a policy.
    const QString text = userInfo.value(QStringLiteral("policyid")).toString();
    bool ok = false;
    const qint64 policyId = text.toLongLong(&ok);
    const bool digitsOnly =
        std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isDigit() && c.unicode() < 128; });
    if (text.isEmpty() || !digitsOnly || !ok || policyId <= 0)
        return;
    ovanePolicyStartRequest({{daemonlink::EntityIdKey, policyId}});
}

void AgentRequests::ovanePolicyKillRequest(const QVariantMap &request)
{
    ZBLogging::printlnVerbose(QStringLiteral("Killing a policy"));
    m_policyQueue->kill(
        daemonlink::ZUNODaemonMessages::integerValue(request.value(daemonlink::ProcessIdKey)));
}

void AgentRequests::startEnableUserLevelMdmRequest(const QVariantMap &request, const ZUNOObserverReply &reply)
{
    startWorker([this, request, reply] {
        RunLoop::runOnMainThread([reply] { reply.finish(); });
        enableUserLevelMdmRequest(request);
    });
}

void AgentRequests::enableUserLevelMdmRequest(const QVariantMap &request)
{
    using namespace daemonlink;
    ZBLogging::printlnVerbose(QStringLiteral("Enabling user level MDM"));
    ZBLocalTask task;
    const QString output =
        task.execute(ZBClientToolCommand({QStringLiteral("mdm"), QStringLiteral("-userLevelMdm")}));
    if (output.contains(MdmEnrolledSentence)) {
        sendAnswer(responseTo(request, FinishedResponse));
        return;
    }
    sendAnswer(responseTo(request, ErrorResponse,
                          {{ErrorMsgKey, output.isNull() ? QStringLiteral("") : output},
                           {ErrorKey, QVariant::fromValue(ZUNOError(CoreErrorsDomain, -1))}}));
}

void AgentRequests::ovaneKesmarStartRequest(const QVariantMap &request, const ZUNOObserverReply &reply)
{
    startWorker([this, request, reply] {
        RunLoop::runOnMainThread([reply] { reply.finish(); });
        performBackgroundKesmar(request);
    });
}

void AgentRequests::performBackgroundKesmar(const QVariantMap &request)
{
    ZBLocalTask task;
    task.execute(ZBClientToolCommand({QStringLiteral("kesmar")}));
    sendAnswer(responseTo(request, daemonlink::FinishedResponse));
}

void AgentRequests::updateBadgeQuantity()
{
    // Runners are made, and let go, with no lock held.
    auto task = std::make_shared<ZBLocalTask>();
    {
        const std::lock_guard lock(m_badgeMutex);
        if (m_notifyRunsEnded)
            return;
        if (m_badgeTask) {
            // The run going may have read the badge before this call: one more follows it.
            m_badgeAgain = true;
            return;
        }
        m_badgeTask = task;
    }
    while (task) {
        // The bound's line goes to the client log; the tool's status says nothing the badge needs.
        ZUNOError ignored;
        task->executeWithTimeout(ZBClientToolCommand({QStringLiteral("notify")}), kNotifyRunBoundSeconds,
                                 &ignored);
        task = nextNotifyRun();
    }
}

std::shared_ptr<ZBLocalTask> AgentRequests::nextNotifyRun()
{
    auto next = std::make_shared<ZBLocalTask>();
    std::shared_ptr<ZBLocalTask> ended;
    const std::lock_guard lock(m_badgeMutex);
    ended = std::exchange(m_badgeTask, nullptr);
    if (m_notifyRunsEnded || !std::exchange(m_badgeAgain, false))
        return nullptr;
    m_badgeTask = next;
    return next;
}

void AgentRequests::endNotifyRuns()
{
    std::shared_ptr<ZBLocalTask> running;
    {
        const std::lock_guard lock(m_badgeMutex);
        m_notifyRunsEnded = true;
        running = m_badgeTask;
    }
    if (running)
        running->cancel();
}

void AgentRequests::updateBadgeQuantityAfter(qint64 delayMs)
{
    if (m_badgePending)
        return;
    m_badgePending = true;
    platform::Clock::instance().singleShot(delayMs, &m_context, [this] {
        m_badgePending = false;
        // On a thread: the main thread never waits on a child.
        startWorker([this] { updateBadgeQuantity(); });
    });
}

void AgentRequests::startWorker(std::function<void()> work)
{
    // Runs that have ended go as new ones come.
    std::erase_if(m_workers, [](const auto &worker) { return worker->hasEnded(); });
    m_workers.push_back(std::make_unique<platform::TrackedTask>(
        [work = std::move(work)](const platform::TrackedTask::Mark &) { work(); }));
}

void AgentRequests::sendAnswer(const QVariantMap &answer)
{
    if (RunLoop::isMainThread()) {
        m_reports.postNotificationToDaemon(daemonlink::AgentResponseEventName, answer);
        return;
    }
    // A worker waits for the daemon, so its answers arrive in the order it sends them.
    QVariantMap stamped = answer;
    stamped.insert(daemonlink::UsernameKey, m_reports.userName());
    daemonlink::ZUNONotificationCenter::postNotificationNameOnce(daemonlink::AgentResponseEventName, stamped);
}

} // namespace zuno::agent
