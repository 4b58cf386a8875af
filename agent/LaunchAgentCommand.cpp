#include "agent/LaunchAgentCommand.h"

#include "agent/AgentRequests.h"
#include "agent/ZBLogging.h"
#include "daemonlink/ZUNODaemonMessages.h"
#include "platform/CurrentProcess.h"
#include "platform/DesktopNotifications.h"
#include "platform/ProcessRights.h"
#include "platform/RunLoop.h"
#include "platform/SidecarFileLock.h"
#include "platform/UserDatabase.h"
#include "platform/Workspace.h"
#include "platform/ZUNOException.h"
#include "support/ZUNOOperatingSystem.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonDocument>
#include <QTimer>

namespace zuno::agent {

using daemonlink::ZUNOObserverReply;
using platform::DesktopNotifications;
using platform::DistributedNotification;
using platform::RunLoop;
using platform::Workspace;

namespace {

const QString Prefix = QStringLiteral("com.zunosoftware.zuno.");
const QString AgentPlist = QStringLiteral("/Library/LaunchAgents/com.zunosoftware.zuno.agent.plist");
const QString AgentLabel = QStringLiteral("com.zunosoftware.zuno.agent");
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

// A handler of the listener table: the agent's method with the event's arguments, or without.
template <typename Handler> auto agentCall(LaunchAgentCommand *agent, Handler handler)
{
    return [agent, handler](const auto &...arguments) { (agent->*handler)(arguments...); };
}

template <typename Handler> auto agentCallBare(LaunchAgentCommand *agent, Handler handler)
{
    return [agent, handler](const auto &...) { (agent->*handler)(); };
}

} // namespace

void LaunchAgentCommand::setStrategyFactory(StrategyFactory factory)
{
    strategyFactory() = std::move(factory);
}

LaunchAgentCommand::LaunchAgentCommand() = default;

LaunchAgentCommand::~LaunchAgentCommand()
{
    // The runs answer through what goes below: they end first.
    if (m_requests)
        m_requests->endPolicyRuns();
    m_messageWindows.closeAll();
    m_requests.reset();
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
    m_listeners = std::make_unique<AgentListeners>(
        *m_workspace, *m_desktop, *m_notificationCenter,
        [this](const std::function<void()> &handler) { runHandler(handler); });
    m_userName = platform::currentUserName();
    m_uid = platform::realUserId();
    m_ovanePrefs = std::make_shared<OvanePreferences>();
    m_systemInfo = support::ZUNOSystemInformation();
}

void LaunchAgentCommand::onInitialize()
{
    m_daemonLink = std::make_unique<AgentDaemonLink>();
    m_forwarder = std::make_shared<Forwarder>(this);
    m_requests = std::make_unique<AgentRequests>(*m_forwarder, *m_daemonLink, m_ovanePrefs);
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
    m_listeners->followLaunchWatch();
    m_enfStrat =
        strategyFactory() ? strategyFactory()() : std::make_unique<EnforceRestrictionsAgentStrategy>();
    m_enfStrat->setCommand(m_forwarder);
    if (isGuestAccountOnTenNine() && isAgentAlreadyRunning()) {
        ZBLogging::logEventAndPrintVerbose(
            QStringLiteral("zunoAgent for guest account on 10.9 is already running...exiting"));
        return 0;
    }
    {
        // One agent at a time ends the one before it and names itself, so that of two that start
        // at once one stays.
        const AgentPidFile pidFile = AgentPidFile::forUser(m_userName);
        const std::optional<platform::SidecarFileLock> lock =
            pidFile.path().isEmpty() ? std::nullopt
                                     : std::make_optional<platform::SidecarFileLock>(pidFile.path());
        checkAgentAlreadyRunningForCurrentUser();
        writePIDFile();
    }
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
    // Program starts are no longer held for an agent that ends.
    m_workspace->watchLaunches(false);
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

void LaunchAgentCommand::registerEventListeners()
{
    using Agent = LaunchAgentCommand;
    using Listener = AgentListener;
    QList<AgentListener> table = {
        {"Installing application activation event handler...",
         Listener::Application{&Workspace::didActivateApplication,
                               agentCall(this, &Agent::modernActivatedApplication)}},
        {"Installing application launching event handler...",
         Listener::Application{&Workspace::willLaunchApplication,
                               agentCall(this, &Agent::launchingApplication)}},
        {"Installing application launched event handler...",
         Listener::Application{&Workspace::didLaunchApplication,
                               agentCall(this, &Agent::launchedApplication)}},
        {"Installing application terminated event handler...",
         Listener::Application{&Workspace::didTerminateApplication,
                               agentCall(this, &Agent::terminatedApplication)}},
        {"Installing system sleep event handler...",
         Listener::Session{&Workspace::willSleep, agentCall(this, &Agent::systemSleep)}},
        {"Installing system wake event handler...",
         Listener::Session{&Workspace::didWake, agentCall(this, &Agent::systemWake)}},
        {"Installing system power off event handler...",
         Listener::Session{&Workspace::willPowerOff, agentCall(this, &Agent::systemPowerOff)}},
        {"Installing workspace activation event handler...",
         Listener::Session{&Workspace::sessionDidBecomeActive, agentCall(this, &Agent::workspaceActivated)}},
        {"Installing workspace deactivation off event handler...",
         Listener::Session{&Workspace::sessionDidResignActive,
                           agentCall(this, &Agent::workspaceDeactivated)}},
        {"Installing screensaver start event handler...",
         Listener::Desktop{DesktopNotifications::ScreenSaverDidStart,
                           agentCall(this, &Agent::screenSaverActivated)}},
        {"Installing screensaver stop event handler...",
         Listener::Desktop{DesktopNotifications::ScreenSaverDidStop,
                           agentCallBare(this, &Agent::screenSaverDeactivated)}},
        {"Installing screen lock event handler...",
         Listener::Desktop{DesktopNotifications::ScreenIsLocked, agentCallBare(this, &Agent::screenLocked)}},
        {"Installing screen unlock event handler...",
         Listener::Desktop{DesktopNotifications::ScreenIsUnlocked,
                           agentCallBare(this, &Agent::screenUnlocked)}},
        {"Installing user logout event handler...",
         Listener::Desktop{logoutEventName(), agentCallBare(this, &Agent::userLogOut)}},
        {"Installing kesmar event handler...",
         Listener::Distributed{event("kesmarEvent"), agentCall(this, &Agent::kesmarStarting)}},
        {"Installing update badges event handler...",
         Listener::Distributed{event("updateBadgeQuantity"),
                               agentCall(this, &Agent::updateBadgeQuantityDelayed)}},
        {nullptr, Listener::Distributed{event("stopDaemon"), agentCall(this, &Agent::stopAgent)}},
        {nullptr, Listener::Distributed{event("manage"), agentCall(this, &Agent::removeAgent)}},
        {nullptr, Listener::Distributed{event("didReceiveNotification"),
                                        agentCall(this, &Agent::notificationMessageActivated)}},
    };
    if (m_allNotifications)
        table.append({"Installing the *any* event handler...",
                      Listener::Distributed{QString(), agentCall(this, &Agent::handleAnyNotification)}});
    m_listeners->install(table);
    registerForOvaneMessageRelayedFromDaemon();
    m_workspace->watchLaunches(true);
}

void LaunchAgentCommand::registerDeactivatedListeners()
{
    m_listeners->install(
        {{nullptr, AgentListener::Session{&Workspace::sessionDidBecomeActive,
                                          agentCall(this, &LaunchAgentCommand::workspaceActivated)}}});
    m_workspace->watchLaunches(false);
}

void LaunchAgentCommand::unregisterListeners()
{
    if (!m_listeners)
        return;
    m_listeners->uninstall();
    m_workspace->watchLaunches(false);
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
    reportBeforeSleep(event("systemSleepEvent"));
}

void LaunchAgentCommand::reportBeforeSleep(const QString &name)
{
    stopFewSecondsTimer();
    postNotificationToDaemon(name);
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
    reportBeforeSleep(event("systemPowerOffEvent"));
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
    // What started while the user was away met no launch check: everything that runs is looked
    // at now rather than at the next rescan.
    runHandler([this] { fewSecondHandler(); });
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

void LaunchAgentCommand::fewSecondHandler()
{
    if (m_enfStrat)
        m_enfStrat->fewSecondHandler();
}

void LaunchAgentCommand::kesmarStarting(const DistributedNotification &notification)
{
    if (AgentListeners::fromRootOrUser(notification, m_uid))
        postWithActiveApplication(event("kesmarEvent"));
}

void LaunchAgentCommand::updateBadgeQuantityDelayed(const DistributedNotification &notification)
{
    if (AgentListeners::fromRootOrUser(notification, m_uid))
        m_requests->updateBadgeQuantityAfter(BadgeDelayMs);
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
    if (AgentListeners::fromRoot(notification))
        unloadSelf({QStringLiteral("unload"), AgentPlist});
}

void LaunchAgentCommand::removeAgent(const DistributedNotification &notification)
{
    if (AgentListeners::fromRoot(notification))
        unloadSelf({QStringLiteral("remove"), AgentLabel});
}

void LaunchAgentCommand::handleAnyNotification(const DistributedNotification &notification)
{
    // The text is made only to be printed: every notification passes here.
    if (notification.name == QLatin1String("D3ArurazChanged") || !ZBCommand::verbose())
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
    m_requests->startWorker(m_messageWindows.windowFor(message, m_userName));
}

void LaunchAgentCommand::notificationMessageActivated(const DistributedNotification &notification)
{
    // A click counts from the user's own programs (Notivo) and root's.
    if (AgentListeners::fromRootOrUser(notification, m_uid))
        m_requests->clicked(notification.userInfo);
}

void LaunchAgentCommand::postNotificationToDaemon(const QString &name, const QVariantMap &userInfo)
{
    // Which process an application was examined as is the agent's own business.
    QVariantMap report = Workspace::withoutLaunchedProcess(userInfo);
    report.insert(daemonlink::UsernameKey, m_userName);
    RunLoop::post(
        m_daemonLink.get(), [this, name, report] { m_daemonLink->post(name, report); },
        RunLoop::Hop::NowOnMain);
}

} // namespace zuno::agent
