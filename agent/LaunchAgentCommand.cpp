#include "agent/LaunchAgentCommand.h"

#include "agent/OvaneNotifications.h"
#include "agent/ZBLogging.h"
#include "agent/ZUNOPrefsFile.h"
#include "daemonlink/ZUNODaemonMessages.h"
#include "daemonlink/ZUNONotificationCenter.h"
#include "platform/Clock.h"
#include "platform/CurrentProcess.h"
#include "platform/DesktopNotifications.h"
#include "platform/GraphicalSession.h"
#include "platform/RunLoop.h"
#include "platform/ToolMap.h"
#include "platform/UserDatabase.h"
#include "platform/Workspace.h"
#include "platform/ZUNOException.h"
#include "support/ZUNOOperatingSystem.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonDocument>
#include <QThread>
#include <QTimer>

namespace zuno::agent {

using daemonlink::ZUNOObserverReply;
using daemonlink::ZUNODaemonMessages::responseTo;
using platform::DesktopNotifications;
using platform::DistributedNotification;
using platform::RunLoop;
using platform::Workspace;

namespace {

const QString Prefix = QStringLiteral("com.zunosoftware.zuno.");
const QString AgentPlist = QStringLiteral("/Library/LaunchAgents/com.zunosoftware.zuno.agent.plist");
const QString AgentLabel = QStringLiteral("com.zunosoftware.zuno.agent");
const QString HelperBundle = QStringLiteral("/Library/Application Support/ZUNO/bin/zunoHelper.app");
// How long the machine's sleep waits for the sleep report.
constexpr int SleepReportWaitMs = 2000;

LaunchAgentCommand::StrategyFactory &strategyFactory()
{
    static LaunchAgentCommand::StrategyFactory factory;
    return factory;
}

QString event(const char *name)
{
    return Prefix + QLatin1String(name);
}

} // namespace

// The strategy's command: it holds its command shared, the agent is not, so a small object
// answers for the agent while it lives.
class LaunchAgentCommand::Forwarder : public StrategyCommand {
public:
    explicit Forwarder(LaunchAgentCommand *agent) : m_agent(agent) {}
    QString userName() const override { return m_agent ? m_agent->userName() : QString(); }
    void postNotificationToDaemon(const QString &name, const QVariantMap &userInfo) override
    {
        if (m_agent)
            m_agent->postNotificationToDaemon(name, userInfo);
    }
    void detach() { m_agent = nullptr; }

private:
    LaunchAgentCommand *m_agent;
};

void LaunchAgentCommand::setStrategyFactory(StrategyFactory factory)
{
    strategyFactory() = std::move(factory);
}

LaunchAgentCommand::LaunchAgentCommand() = default;

LaunchAgentCommand::~LaunchAgentCommand()
{
    // The runs answer through what goes below: they end first.
    m_policyQueue.reset();
    closeMessageWindows();
    for (const auto &worker : m_workers)
        worker->wait();
    m_workers.clear();
    unregisterListeners();
    if (m_forwarder)
        m_forwarder->detach();
}

void LaunchAgentCommand::preInitialize()
{
    m_allNotifications = false;
    m_activated = false;
    m_workspace = &Workspace::shared();
    m_desktop = &DesktopNotifications::shared();
    m_notificationCenter = &platform::DistributedNotificationCenter::defaultCenter();
    m_userName = platform::currentUserName();
    m_uid = platform::realUserId();
    m_ovanePrefs = std::make_shared<OvanePreferences>();
    m_systemInfo = support::ZUNOSystemInformation();
}

void LaunchAgentCommand::onInitialize()
{
    m_daemonLink = std::make_unique<AgentDaemonLink>();
    m_policyQueue = std::make_unique<PolicyQueue>();
    m_allNotifications = options().contains(QStringLiteral("allNotifications"));
    m_runContext = std::make_unique<QObject>();
    QObject::connect(m_desktop, &DesktopNotifications::terminationRequested, m_runContext.get(),
                     [this] { terminationRequested(); });
    startFewSecondsTimer();
    postWorkspaceActivatedMessageToDaemon();
}

int LaunchAgentCommand::execute()
{
    if (!elevatePrivileges())
        postNotificationToDaemon(event("selfHealAgent"));
    m_enfStrat =
        strategyFactory() ? strategyFactory()() : std::make_unique<EnforceRestrictionsAgentStrategy>();
    m_forwarder = std::make_shared<Forwarder>(this);
    m_enfStrat->setCommand(m_forwarder);
    if (isGuestAccountOnTenNine() && isAgentAlreadyRunning()) {
        ZBLogging::logEventAndPrintVerbose(
            QStringLiteral("zunoAgent for guest account on 10.9 is already running...exiting"));
        return 0;
    }
    checkAgentAlreadyRunningForCurrentUser();
    writePIDFile();
    checkShouldBeActive();
    postNotificationToDaemon(event("agentStart"),
                             {{QStringLiteral("pid"), QString::number(platform::currentProcessId())}});
    grabAlreadyRunningApps();
    activatedApplication();
    ZBLogging::printlnVerbose(QStringLiteral("Monitoring for events..."));
    m_exitLaunchAgent = false;
    // One-second slices: the wait for events ends at least once a second to test the flag.
    QTimer slice;
    slice.start(1000);
    while (!m_exitLaunchAgent)
        QEventLoop().processEvents(QEventLoop::WaitForMoreEvents);
    // The file would name a process that is gone, whose id the system may give to another.
    AgentPidFile::forUser(m_userName).removeIfNaming(platform::currentProcessId());
    // What left a handler goes on to the program's handler, as if the run had raised it.
    if (m_escaped)
        std::rethrow_exception(std::exchange(m_escaped, nullptr));
    return m_exitStatus;
}

void LaunchAgentCommand::runHandler(const std::function<void()> &handler)
{
    try {
        handler();
    } catch (const ZUNOException &) {
        // The first one ends the run; the loop stops at its next turn.
        if (!m_escaped)
            m_escaped = std::current_exception();
        exitWithStatus(1);
    }
}

void LaunchAgentCommand::exitWithStatus(int status)
{
    m_exitStatus = status;
    m_exitLaunchAgent = true;
    // Wakes the loop's wait at once.
    QCoreApplication::postEvent(m_runContext.get(), new QEvent(QEvent::User));
}

bool LaunchAgentCommand::elevatePrivileges()
{
    bool elevated = true;
    if (!platform::setUserId(0)) {
        ZBLogging::logEventAndPrintVerbose(
            QStringLiteral("Warning: ZUNO Agent is running without elevated user privileges"));
        elevated = false;
    }
    if (!platform::setGroupId(0)) {
        ZBLogging::logEventAndPrintVerbose(
            QStringLiteral("Warning: ZUNO Agent is running without elevated group privileges"));
        elevated = false;
    }
    return elevated;
}

bool LaunchAgentCommand::isAtLeast(const QString &version) const
{
    // A version that cannot be read counts as none.
    try {
        return m_systemInfo.currentOperatingSystem()->isGreaterThanOrEqualToVersionString(version);
    } catch (const ZUNOException &) {
        return false;
    }
}

bool LaunchAgentCommand::isTenNine() const
{
    return isAtLeast(QStringLiteral("10.9")) && !isAtLeast(QStringLiteral("10.10"));
}

bool LaunchAgentCommand::isGuestAccount() const
{
    return m_userName.compare(QLatin1String("Guest"), Qt::CaseInsensitive) == 0;
}

bool LaunchAgentCommand::isGuestAccountOnTenNine() const
{
    return isTenNine() && isGuestAccount();
}

bool LaunchAgentCommand::isAgentAlreadyRunning() const
{
    const auto pid = AgentPidFile::forUser(m_userName).readPid();
    return pid && AgentPidFile::isAgentOf(*pid, m_uid);
}

void LaunchAgentCommand::checkAgentAlreadyRunningForCurrentUser()
{
    const auto pid = AgentPidFile::forUser(m_userName).readPid();
    platform::ProcessIdentity identity;
    if (!pid || !AgentPidFile::isAgentOf(*pid, m_uid, &identity))
        return;
    ZUNOProcessHandler(*pid, {}, identity).killRunningProcess();
}

void LaunchAgentCommand::writePIDFile()
{
    AgentPidFile::forUser(m_userName).write(platform::currentProcessId());
}

void LaunchAgentCommand::checkShouldBeActive()
{
    if (m_systemInfo.currentlyLoggedInUsername() == m_userName && !m_userName.isEmpty()) {
        registerEventListeners();
        m_activated = true;
    } else {
        registerDeactivatedListeners();
        m_activated = false;
    }
}

void LaunchAgentCommand::addDistributed(const QString &name,
                                        std::function<void(const DistributedNotification &)> handler)
{
    const auto token = m_notificationCenter->addObserver(
        name,
        [this, handler = std::move(handler)](const DistributedNotification &notification) {
            runHandler([&] { handler(notification); });
        },
        m_listenerContext.get());
    if (token)
        m_distributedTokens << token;
}

void LaunchAgentCommand::registerEventListeners()
{
    unregisterListeners();
    QObject *context = m_listenerContext.get();
    const auto verbose = [](const char *line) { ZBLogging::printlnVerbose(QLatin1String(line)); };
    verbose("Installing application activation event handler...");
    QObject::connect(m_workspace, &Workspace::didActivateApplication, context,
                     [this](const QVariantMap &application) {
                         runHandler([&] { modernActivatedApplication(application); });
                     });
    verbose("Installing application launching event handler...");
    QObject::connect(
        m_workspace, &Workspace::willLaunchApplication, context,
        [this](const QVariantMap &application) { runHandler([&] { launchingApplication(application); }); });
    verbose("Installing application launched event handler...");
    QObject::connect(
        m_workspace, &Workspace::didLaunchApplication, context,
        [this](const QVariantMap &application) { runHandler([&] { launchedApplication(application); }); });
    verbose("Installing application terminated event handler...");
    QObject::connect(
        m_workspace, &Workspace::didTerminateApplication, context,
        [this](const QVariantMap &application) { runHandler([&] { terminatedApplication(application); }); });
    verbose("Installing system sleep event handler...");
    QObject::connect(m_workspace, &Workspace::willSleep, context,
                     [this] { runHandler([this] { systemSleep(); }); });
    verbose("Installing system wake event handler...");
    QObject::connect(m_workspace, &Workspace::didWake, context,
                     [this] { runHandler([this] { systemWake(); }); });
    verbose("Installing system power off event handler...");
    QObject::connect(m_workspace, &Workspace::willPowerOff, context,
                     [this] { runHandler([this] { systemPowerOff(); }); });
    verbose("Installing workspace activation event handler...");
    QObject::connect(m_workspace, &Workspace::sessionDidBecomeActive, context,
                     [this] { runHandler([this] { workspaceActivated(); }); });
    verbose("Installing workspace deactivation off event handler...");
    QObject::connect(m_workspace, &Workspace::sessionDidResignActive, context,
                     [this] { runHandler([this] { workspaceDeactivated(); }); });

    // The desktop's own notifications, by name.
    const QString logoutName = logoutEventName();
    verbose("Installing screensaver start event handler...");
    verbose("Installing screensaver stop event handler...");
    verbose("Installing screen lock event handler...");
    verbose("Installing screen unlock event handler...");
    verbose("Installing user logout event handler...");
    QObject::connect(m_desktop, &DesktopNotifications::notification, context,
                     [this, logoutName](const QString &name, const QVariantMap &userInfo) {
                         runHandler([&] {
                             if (name == DesktopNotifications::ScreenSaverDidStart)
                                 screenSaverActivated(userInfo);
                             else if (name == DesktopNotifications::ScreenSaverDidStop)
                                 screenSaverDeactivated();
                             else if (name == DesktopNotifications::ScreenIsLocked)
                                 screenLocked();
                             else if (name == DesktopNotifications::ScreenIsUnlocked)
                                 screenUnlocked();
                             else if (name == logoutName)
                                 userLogOut();
                         });
                     });
    verbose("Installing kesmar event handler...");
    addDistributed(event("kesmarEvent"), [this](const DistributedNotification &n) { kesmarStarting(n); });
    verbose("Installing update badges event handler...");
    addDistributed(event("updateBadgeQuantity"),
                   [this](const DistributedNotification &n) { updateBadgeQuantityDelayed(n); });
    addDistributed(event("stopDaemon"), [this](const DistributedNotification &n) { stopAgent(n); });
    addDistributed(event("manage"), [this](const DistributedNotification &n) { removeAgent(n); });
    addDistributed(event("didReceiveNotification"),
                   [this](const DistributedNotification &n) { notificationMessageActivated(n); });
    if (m_allNotifications) {
        verbose("Installing the *any* event handler...");
        addDistributed(QString(), [this](const DistributedNotification &n) { handleAnyNotification(n); });
    }
    registerForOvaneMessageRelayedFromDaemon();
}

void LaunchAgentCommand::registerDeactivatedListeners()
{
    unregisterListeners();
    QObject::connect(m_workspace, &Workspace::sessionDidBecomeActive, m_listenerContext.get(),
                     [this] { runHandler([this] { workspaceActivated(); }); });
}

void LaunchAgentCommand::unregisterListeners()
{
    for (const auto token : std::as_const(m_distributedTokens))
        m_notificationCenter->removeObserver(token);
    m_distributedTokens.clear();
    // Every connection made with the old context goes with it.
    m_listenerContext = std::make_unique<QObject>();
}

QVariantMap LaunchAgentCommand::withActiveApplication(const QVariantMap &userInfo) const
{
    QVariantMap merged = m_workspace->activeApplication();
    for (auto it = userInfo.cbegin(); it != userInfo.cend(); ++it)
        merged.insert(it.key(), it.value());
    return merged;
}

void LaunchAgentCommand::postWithActiveApplication(const QString &name)
{
    postNotificationToDaemon(name, withActiveApplication());
}

void LaunchAgentCommand::postWorkspaceActivatedMessageToDaemon()
{
    postWithActiveApplication(event("workspaceActivated"));
}

void LaunchAgentCommand::activatedApplication()
{
    if (!m_activated)
        checkShouldBeActive();
    modernActivatedApplication(m_workspace->activeApplication());
}

void LaunchAgentCommand::modernActivatedApplication(const QVariantMap &application)
{
    if (m_activated && !application.value(Workspace::ApplicationPathKey).toString().isEmpty())
        postNotificationToDaemon(event("appActivationEvent"), application);
}

void LaunchAgentCommand::grabAlreadyRunningApps()
{
    for (const QVariant &entry : m_workspace->launchedApplications()) {
        const QVariantMap application = entry.toMap();
        postNotificationToDaemon(event("appLaunchingEvent"), application);
        m_enfStrat->launchingApplication(application);
        postNotificationToDaemon(event("appLaunchedEvent"), application);
    }
}

void LaunchAgentCommand::launchingApplication(const QVariantMap &application)
{
    // The strategy reports the launch itself through its command, which is always this agent.
    m_enfStrat->launchingApplication(application);
}

void LaunchAgentCommand::launchedApplication(const QVariantMap &application)
{
    postNotificationToDaemon(event("appLaunchedEvent"), application);
}

void LaunchAgentCommand::terminatedApplication(const QVariantMap &application)
{
    postNotificationToDaemon(event("appTerminatedEvent"), application);
    activatedApplication();
}

void LaunchAgentCommand::systemSleep()
{
    stopFewSecondsTimer();
    postNotificationToDaemon(event("systemSleepEvent"));
    // The machine waits for this report, a little.
    m_daemonLink->waitForReports(SleepReportWaitMs);
    m_workspace->releaseSleepDelay();
}

void LaunchAgentCommand::systemWake()
{
    startFewSecondsTimer();
    postWithActiveApplication(event("systemWakeEvent"));
}

void LaunchAgentCommand::systemPowerOff()
{
    stopFewSecondsTimer();
    postNotificationToDaemon(event("systemPowerOffEvent"));
    m_daemonLink->waitForReports(SleepReportWaitMs);
    m_workspace->releaseSleepDelay();
}

void LaunchAgentCommand::screenSaverActivated(const QVariantMap &userInfo)
{
    postNotificationToDaemon(event("screensaverActivatedEvent"), userInfo);
}

void LaunchAgentCommand::screenSaverDeactivated()
{
    postWithActiveApplication(event("screensaverDeactivatedEvent"));
}

void LaunchAgentCommand::screenLocked()
{
    postNotificationToDaemon(event("screenLockedEvent"));
}

void LaunchAgentCommand::screenUnlocked()
{
    postWithActiveApplication(event("screenUnlockedEvent"));
}

void LaunchAgentCommand::userLogOut()
{
    if (m_stopping)
        return;
    postWithActiveApplication(event("userLogOut"));
    // Gives up rights gained for the session's user, whose session is ending.
    platform::setRealUserId(m_uid);
    if (isGuestAccountOnTenNine())
        exitWithStatus(0);
}

void LaunchAgentCommand::terminationRequested()
{
    // After the agent's own stop request nothing more is reported.
    if (!m_stopping)
        m_daemonLink->waitForReports(SleepReportWaitMs);
    exitWithStatus(0);
}

QString LaunchAgentCommand::logoutEventName() const
{
    return isAtLeast(QStringLiteral("10.9")) ? DesktopNotifications::LogoutContinued
                                             : DesktopNotifications::UserWillLogOut;
}

void LaunchAgentCommand::workspaceActivated()
{
    m_activated = true;
    ZBLogging::printlnVerbose(QStringLiteral("Workspace activated for user %1").arg(m_userName));
    startFewSecondsTimer();
    unregisterListeners();
    registerEventListeners();
    postWorkspaceActivatedMessageToDaemon();
}

void LaunchAgentCommand::workspaceDeactivated()
{
    m_activated = false;
    ZBLogging::printlnVerbose(QStringLiteral("Workspace deactivated for user %1").arg(m_userName));
    stopFewSecondsTimer();
    unregisterListeners();
    registerDeactivatedListeners();
    postNotificationToDaemon(event("workspaceDeactivated"));
}

void LaunchAgentCommand::startFewSecondsTimer()
{
    // A running timer is replaced, never left running beside the new one.
    stopFewSecondsTimer();
    m_rescanRunning = true;
    const quint64 generation = m_rescanGeneration;
    std::shared_ptr<std::function<void()>> tick = std::make_shared<std::function<void()>>();
    *tick = [this, generation, weak = std::weak_ptr<std::function<void()>>(tick)] {
        if (generation != m_rescanGeneration)
            return;
        runHandler([this] { fewSecondHandler(); });
        if (generation != m_rescanGeneration)
            return;
        if (const auto next = weak.lock())
            platform::Clock::instance().singleShot(RescanIntervalMs, m_runContext.get(),
                                                   [next] { (*next)(); });
    };
    platform::Clock::instance().singleShot(RescanIntervalMs, m_runContext.get(), [tick] { (*tick)(); });
}

void LaunchAgentCommand::stopFewSecondsTimer()
{
    ++m_rescanGeneration;
    m_rescanRunning = false;
}

void LaunchAgentCommand::fewSecondHandler()
{
    if (m_enfStrat)
        m_enfStrat->fewSecondHandler();
}

bool LaunchAgentCommand::fromRoot(const DistributedNotification &notification, const QString &what) const
{
    if (notification.senderUid && *notification.senderUid == 0)
        return true;
    ZBLogging::printlnVerbose(QStringLiteral("Ignoring %1 from a sender other than root").arg(what));
    return false;
}

bool LaunchAgentCommand::fromRootOrSelf(const DistributedNotification &notification,
                                        const QString &what) const
{
    if (notification.senderUid && (*notification.senderUid == 0 || *notification.senderUid == m_uid))
        return true;
    ZBLogging::printlnVerbose(QStringLiteral("Ignoring %1 from an untrusted sender").arg(what));
    return false;
}

void LaunchAgentCommand::kesmarStarting(const DistributedNotification &notification)
{
    if (fromRootOrSelf(notification, notification.name))
        postWithActiveApplication(event("kesmarEvent"));
}

void LaunchAgentCommand::updateBadgeQuantityDelayed(const DistributedNotification &notification)
{
    // Notifications that come while a run is pending join it.
    if (!fromRootOrSelf(notification, notification.name) || m_badgePending)
        return;
    m_badgePending = true;
    platform::Clock::instance().singleShot(BadgeDelayMs, m_runContext.get(), [this] {
        m_badgePending = false;
        // On a thread: a notify run of the daemon's may hold the lock meanwhile.
        startWorker([this] { updateBadgeQuantity(); });
    });
}

void LaunchAgentCommand::updateBadgeQuantity()
{
    QMutexLocker locker(&m_badgeLock);
    ZBLocalTask task;
    ZUNOError ignored;
    task.execute(ZBClientToolCommand({QStringLiteral("notify")}), &ignored);
}

void LaunchAgentCommand::unloadSelf(const QStringList &launchctlArguments)
{
    ZBLogging::printlnVerbose(QStringLiteral("Unloading self..."));
    // The stand-in stops the agent's own unit: the end request that follows is expected.
    m_stopping = true;
    platform::setRealUserId(m_uid);
    ZUNOError ignored;
    localTask().execute(QStringList{QStringLiteral("/bin/launchctl")} + launchctlArguments, &ignored);
    exitWithStatus(0);
}

void LaunchAgentCommand::stopAgent(const DistributedNotification &notification)
{
    if (fromRoot(notification, notification.name))
        unloadSelf({QStringLiteral("unload"), AgentPlist});
}

void LaunchAgentCommand::removeAgent(const DistributedNotification &notification)
{
    if (fromRoot(notification, notification.name))
        unloadSelf({QStringLiteral("remove"), AgentLabel});
}

void LaunchAgentCommand::handleAnyNotification(const DistributedNotification &notification)
{
    if (notification.name == QLatin1String("D3ArurazChanged"))
        return;
    ZBLogging::printlnVerbose(
        QStringLiteral("Received notification (User: %1): %2")
            .arg(m_userName, QStringLiteral("name = %1; object = %2; userInfo = %3")
                                 .arg(notification.name, notification.object,
                                      QString::fromUtf8(QJsonDocument::fromVariant(notification.userInfo)
                                                            .toJson(QJsonDocument::Compact)))));
}

void LaunchAgentCommand::displayMessage(const QString &message)
{
    ZBLogging::printlnVerbose(QStringLiteral("Displaying a message for this user"));
    QStringList command{HelperBundle + QStringLiteral("/Contents/MacOS/zunoHelper"),
                        QStringLiteral("-windowType"),
                        QStringLiteral("utility"),
                        QStringLiteral("-icon"),
                        HelperBundle + QStringLiteral("/Contents/Resources/Message.png"),
                        QStringLiteral("-description"),
                        message,
                        QStringLiteral("-button1"),
                        QStringLiteral("OK"),
                        QStringLiteral("-defaultButton"),
                        QStringLiteral("1")};
    // A root agent shows the window as the session's user, never as root on the user's display.
    const QString sessionUser =
        platform::effectiveUserId() == 0 && m_userName != QLatin1String("root") ? m_userName : QString();
    if (!sessionUser.isEmpty()) {
        // su starts the user's login shell with a cleared environment, where neither the tool
        // map nor the display is known: the program's own path goes in, and the display of the
        // console's session when it is this user's.
        command[0] = platform::toolPath(command[0]);
        const auto session = platform::activeConsoleSession();
        if (session && session->userName == sessionUser)
            command = QStringList{QStringLiteral("/usr/bin/env")} + session->environment + command;
        // The shell gives way to the program, so that the signal su passes on at the agent's end
        // reaches the window (a shell that waits for it would leave it open).
        command.prepend(QStringLiteral("exec"));
    }
    startWorker([this, command, sessionUser] { showMessageWindow(command, sessionUser); });
}

void LaunchAgentCommand::showMessageWindow(const QStringList &command, const QString &sessionUser)
{
    ZBLocalTask task;
    // The window waits for its user, who may never come: the agent's end closes it, through
    // this thread, which serves its events while it waits for the window.
    QObject window;
    {
        std::lock_guard lock(m_messageWindowsLock);
        if (m_closingMessageWindows)
            return;
        m_messageWindows.insert(&window, &task);
    }
    ZUNOError error;
    if (sessionUser.isEmpty())
        task.execute(command, &error);
    else
        task.executeAsUser(command, sessionUser, &error);
    {
        std::lock_guard lock(m_messageWindowsLock);
        m_messageWindows.remove(&window);
    }
    if (!error.isNull())
        ZBLogging::logError(error, QStringLiteral("Error while displaying a message"));
}

void LaunchAgentCommand::closeMessageWindows()
{
    std::lock_guard lock(m_messageWindowsLock);
    m_closingMessageWindows = true;
    for (auto it = m_messageWindows.cbegin(); it != m_messageWindows.cend(); ++it) {
        ZBLocalTask *task = it.value();
        // Delivered only while the run waits for its child, so never before the start.
        QMetaObject::invokeMethod(
            it.key(), [task] { task->terminate(); }, Qt::QueuedConnection);
    }
}

void LaunchAgentCommand::registerForOvaneMessageRelayedFromDaemon()
{
    // Once per daemon: a later activation finds the registration in place, and a new daemon
    // gets it from the link's subscription.
    m_daemonLink->subscribe(daemonlink::AgentRequestEventName, daemonlink::RequestFromZunoDaemonSelector,
                            [this](const QVariantMap &request, const ZUNOObserverReply &reply) {
                                requestFromZunoDaemon(request, reply);
                            });
}

void LaunchAgentCommand::requestFromZunoDaemon(const QVariantMap &request, const ZUNOObserverReply &reply)
{
    using namespace daemonlink;
    if (!ZUNODaemonMessages::agentActsOnRequest(request, m_userName)) {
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

void LaunchAgentCommand::ovanePolicyStartRequest(const QVariantMap &request,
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

QString LaunchAgentCommand::lookUpUser(const QString &vrqUrl, bool allowInvalidCertificate)
{
    return m_ovanePrefs->retrieveLoggedInUserWithVrqUrl(vrqUrl, allowInvalidCertificate);
}

void LaunchAgentCommand::notificationMessageActivated(const DistributedNotification &notification)
{
    // Every local program may post on the session bus and every user on the system bus: a
    // click counts from the user's own programs (Notivo) and root's.
    if (!fromRootOrSelf(notification, notification.name))
        return;
    ZBLogging::printlnVerbose(QStringLiteral("Notification action was clicked."));
    OvaneNotifications notifications;
    if (m_ovanePath.isEmpty())
        retrieveOvanePath();
    notifications.setOvanePath(m_ovanePath);
    if (OvaneNotifications::isOvaneNotification(notification.userInfo))
        notifications.processOvaneNotification(notification.userInfo);
    else
        processPolicy(notification.userInfo);
}

void LaunchAgentCommand::retrieveOvanePath()
{
    try {
        m_ovanePath = ZUNOPrefsFile().ovaneAppPath();
    } catch (const ZUNOException &exception) {
        // Without the client preferences Ovane cannot be found; the click is handled all the same.
        ZBLogging::logEvent(
            QStringLiteral("Ovane's location is unknown: %1: %2").arg(exception.name(), exception.reason()));
    }
}

void LaunchAgentCommand::processPolicy(const QVariantMap &userInfo)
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

void LaunchAgentCommand::ovanePolicyKillRequest(const QVariantMap &request)
{
    ZBLogging::printlnVerbose(QStringLiteral("Killing a policy"));
    m_policyQueue->kill(
        daemonlink::ZUNODaemonMessages::integerValue(request.value(daemonlink::ProcessIdKey)));
}

void LaunchAgentCommand::startEnableUserLevelMdmRequest(const QVariantMap &request,
                                                        const ZUNOObserverReply &reply)
{
    startWorker([this, request, reply] {
        RunLoop::runOnMainThread([reply] { reply.finish(); });
        enableUserLevelMdmRequest(request);
    });
}

void LaunchAgentCommand::enableUserLevelMdmRequest(const QVariantMap &request)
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

void LaunchAgentCommand::ovaneKesmarStartRequest(const QVariantMap &request, const ZUNOObserverReply &reply)
{
    startWorker([this, request, reply] {
        RunLoop::runOnMainThread([reply] { reply.finish(); });
        performBackgroundKesmar(request);
    });
}

void LaunchAgentCommand::performBackgroundKesmar(const QVariantMap &request)
{
    ZBLocalTask task;
    task.execute(ZBClientToolCommand({QStringLiteral("kesmar")}));
    sendAnswer(responseTo(request, daemonlink::FinishedResponse));
}

void LaunchAgentCommand::startWorker(std::function<void()> work)
{
    // Runs that have ended go as new ones come.
    std::erase_if(m_workers, [](const auto &worker) { return worker->hasEnded(); });
    m_workers.push_back(std::make_unique<platform::TrackedTask>(
        [work = std::move(work)](const platform::TrackedTask::Mark &) { work(); }));
}

void LaunchAgentCommand::sendAnswer(const QVariantMap &answer)
{
    if (RunLoop::isMainThread()) {
        postNotificationToDaemon(daemonlink::AgentResponseEventName, answer);
        return;
    }
    // A worker waits for the daemon, so its answers arrive in the order it sends them.
    QVariantMap stamped = answer;
    stamped.insert(daemonlink::UsernameKey, m_userName);
    daemonlink::ZUNONotificationCenter::postNotificationNameOnce(daemonlink::AgentResponseEventName, stamped);
}

void LaunchAgentCommand::postNotificationToDaemon(const QString &name, const QVariantMap &userInfo)
{
    QVariantMap report = userInfo;
    report.insert(daemonlink::UsernameKey, m_userName);
    RunLoop::post(
        m_daemonLink.get(), [this, name, report] { m_daemonLink->post(name, report); },
        RunLoop::Hop::NowOnMain);
}

} // namespace zuno::agent
