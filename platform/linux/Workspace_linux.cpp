// The system's workspace and desktop notifications on Linux: one set of sources serves both
// (see the table in agent/README.md, "The agent on Linux").

#include "platform/DesktopNotifications.h"
#include "platform/GraphicalSession.h"
#include "platform/ProcessRights.h"
#include "platform/TerminationWatcher.h"
#include "platform/Workspace.h"
#include "platform/linux/FrontmostWindow.h"
#include "platform/linux/Login1.h"
#include "platform/linux/ProcessEvents.h"
#include "platform/linux/ScreenSaverWatcher.h"

#include <QCoreApplication>
#include <csignal>
#include <unistd.h>

namespace zuno::platform {

namespace {

class SystemWorkspace : public Workspace {
public:
    QVariantList launchedApplications() const override
    {
        return processes ? processes->applications() : QVariantList();
    }
    QVariantMap activeApplication() const override
    {
        const auto pid = frontmost ? frontmost->activePid() : std::nullopt;
        return pid ? applicationOf(*pid) : QVariantMap();
    }
    void releaseSleepDelay() override
    {
        if (session)
            session->releaseSleepDelay();
    }
    QString launchWatchLimits() const override { return processes ? processes->limits() : QString(); }
    void watchLaunches(bool watch) override
    {
        if (processes)
            processes->setWatching(watch);
    }

    // The frontmost window's process as an application, whatever the classifier says of it:
    // the desktop put it in front.
    QVariantMap applicationOf(qint64 pid) const
    {
        if (!processes)
            return {};
        if (const auto application = processes->classifier().classifyPid(pid))
            return *application;
        for (const QVariant &application : processes->applications()) {
            if (application.toMap().value(ProcessIdentifierKey).toLongLong() == pid)
                return application.toMap();
        }
        return {};
    }

    std::unique_ptr<login1::SessionWatcher> session;
    std::unique_ptr<ProcessEvents> processes;
    std::unique_ptr<FrontmostWindow> frontmost;
};

class SystemDesktopNotifications : public DesktopNotifications {
public:
    void raise(const QString &name) { emit notification(name, {}); }
    void logout()
    {
        if (m_loggedOut)
            return;
        m_loggedOut = true;
        raise(LogoutContinued);
        raise(UserWillLogOut);
    }
    void watchTermination()
    {
        sigset_t blocked;
        // Only a request held back in every thread can be read; this watcher is made after other
        // threads started, so holdTerminationRequest() must have held it at the start of main.
        // One that is not held keeps its default and ends us.
        if (::pthread_sigmask(SIG_BLOCK, nullptr, &blocked) != 0 || !sigismember(&blocked, SIGTERM))
            return;
        m_termination = std::make_unique<TerminationWatcher>(
            [this] {
                logout();
                emit terminationRequested();
            },
            TerminationWatcher::Requests::TerminateOnly);
    }

    std::unique_ptr<ScreenSaverWatcher> screenSaver;

private:
    bool m_loggedOut = false;
    std::unique_ptr<TerminationWatcher> m_termination;
};

// The display whose frontmost window is watched, and where its cookie lies (null: where the
// toolkit looks).
struct WatchedDisplay {
    QByteArray display;
    QString authority;
};

// The display of this process's environment; for a process that runs elevated, the console
// session's when it is the user's (its starter could name any display), with its cookie where
// the session keeps it, else in the user's home folder.
WatchedDisplay watchedDisplay(uint uid)
{
    if (!runningElevated())
        return {qgetenv("DISPLAY"), QString()};
    const std::optional<ConsoleSession> console = activeConsoleSession();
    if (!console || console->uid != uid)
        return {};
    QString authority = console->environmentValue(QStringLiteral("XAUTHORITY"));
    if (authority.isEmpty())
        authority = homeFolder() + QStringLiteral("/.Xauthority");
    return {console->environmentValue(QStringLiteral("DISPLAY")).toLocal8Bit(), authority};
}

struct SystemSessionEvents {
    SystemSessionEvents()
    {
        const uint uid = startingUserId();
        login1::SessionWatcher::Handlers handlers;
        handlers.prepareForSleep = [this](bool start) {
            if (start)
                emit workspace.willSleep();
            else
                emit workspace.didWake();
        };
        handlers.prepareForShutdown = [this](bool start) {
            if (start)
                emit workspace.willPowerOff();
        };
        handlers.activeChanged = [this](bool active) {
            if (active)
                emit workspace.sessionDidBecomeActive();
            else
                emit workspace.sessionDidResignActive();
        };
        handlers.lockedHintChanged = [this](bool locked) {
            notifications.raise(locked ? DesktopNotifications::ScreenIsLocked
                                       : DesktopNotifications::ScreenIsUnlocked);
        };
        handlers.ownSessionRemoved = [this] { notifications.logout(); };
        workspace.session =
            std::make_unique<login1::SessionWatcher>(handlers, uid, qEnvironmentVariable("XDG_SESSION_ID"));

        applications::ApplicationClassifier classifier(
            uid, applications::DesktopEntryIndex(applications::desktopEntryFolders(),
                                                 applications::environmentPathFolders()));
        ProcessEvents::Handlers processHandlers;
        processHandlers.launched = [this](const QVariantMap &application) {
            emit workspace.willLaunchApplication(application);
            emit workspace.didLaunchApplication(application);
        };
        processHandlers.terminated = [this](const QVariantMap &application) {
            emit workspace.didTerminateApplication(application);
        };
        processHandlers.missed = [this](const QString &reason) { emit workspace.launchWatchLost(reason); };
        processHandlers.unattributed = [this](const QString &reason) {
            emit workspace.launchWatchUnattributed(reason);
        };
        // A test's agent follows only the starts of its own tmpfs.
        ExecEvents::Options exec;
        exec.testFolder = trustedEnvironmentValue("ZUNO_TEST_EXEC_EVENTS_FOLDER");
        workspace.processes = std::make_unique<ProcessEvents>(processHandlers, std::move(classifier),
                                                              ProcessEvents::Backend::Automatic, 1000, exec);
        const WatchedDisplay display = watchedDisplay(uid);
        workspace.frontmost = std::make_unique<FrontmostWindow>(
            display.display,
            [this](qint64 pid) {
                const QVariantMap application = workspace.applicationOf(pid);
                if (!application.isEmpty())
                    emit workspace.didActivateApplication(application);
            },
            display.authority);

        notifications.screenSaver = std::make_unique<ScreenSaverWatcher>([this](bool active) {
            notifications.raise(active ? DesktopNotifications::ScreenSaverDidStart
                                       : DesktopNotifications::ScreenSaverDidStop);
        });
        notifications.watchTermination();
    }

    SystemWorkspace workspace;
    SystemDesktopNotifications notifications;
};

SystemSessionEvents *madeSessionEvents = nullptr;

// The launch watch ends with the application: its exec events' reader is joined while Qt still
// runs, never left running into static destruction.
void endLaunchWatch()
{
    if (madeSessionEvents)
        madeSessionEvents->workspace.processes.reset();
}

SystemSessionEvents &systemSessionEvents()
{
    // Made on first use on the main thread and kept for the life of the process, but for the
    // launch watch, which QCoreApplication's destructor ends (a post routine).
    static SystemSessionEvents *events = [] {
        madeSessionEvents = new SystemSessionEvents;
        qAddPostRoutine(endLaunchWatch);
        return madeSessionEvents;
    }();
    return *events;
}

} // namespace

Workspace &systemWorkspace()
{
    return systemSessionEvents().workspace;
}

DesktopNotifications &systemDesktopNotifications()
{
    return systemSessionEvents().notifications;
}

void DesktopNotifications::holdTerminationRequest()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

} // namespace zuno::platform
