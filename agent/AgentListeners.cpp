#include "agent/AgentListeners.h"

#include "agent/ZBLogging.h"
#include "platform/DesktopNotifications.h"
#include "platform/ProcessRights.h"
#include "platform/Workspace.h"

#include <QHash>

namespace zuno::agent {

AgentListeners::AgentListeners(platform::Workspace &workspace, platform::DesktopNotifications &desktop,
                               platform::DistributedNotificationCenter &center, Runner run)
    : m_workspace(workspace), m_desktop(desktop), m_center(center), m_run(std::move(run))
{
}

bool AgentListeners::fromRoot(const platform::DistributedNotification &notification)
{
    if (notification.senderUid && *notification.senderUid == 0)
        return true;
    ZBLogging::printlnVerbose(
        QStringLiteral("Ignoring %1 from a sender other than root").arg(notification.name));
    return false;
}

bool AgentListeners::fromRootOrUser(const platform::DistributedNotification &notification, uint uid)
{
    if (notification.senderUid && (*notification.senderUid == 0 || *notification.senderUid == uid))
        return true;
    ZBLogging::printlnVerbose(QStringLiteral("Ignoring %1 from an untrusted sender").arg(notification.name));
    return false;
}

void AgentListeners::followLaunchWatch()
{
    if (const QString limits = m_workspace.launchWatchLimits(); !limits.isEmpty()) {
        ZBLogging::logEventAndPrintVerbose(
            QStringLiteral("Not every launch can be checked here: %1.").arg(limits));
    } else {
        ZBLogging::logEventAndPrintVerbose(
            QStringLiteral("Launches are followed through the kernel's exec events, with root's rights (%1).")
                .arg(platform::runningElevated() ? QStringLiteral("zunoAgent runs set-uid root")
                                                 : QStringLiteral("zunoAgent runs as root")));
    }
    QObject::connect(
        &m_workspace, &platform::Workspace::launchWatchLost, &m_watchContext, [](const QString &reason) {
            ZBLogging::logEvent(
                QStringLiteral("Program starts may have gone unchecked: %1. The applications that "
                               "started meanwhile and still run were checked.")
                    .arg(reason));
        });
    // Most such starts are other users' short runs: for the console alone.
    QObject::connect(&m_workspace, &platform::Workspace::launchWatchUnattributed, &m_watchContext,
                     [](const QString &reason) { ZBLogging::printlnVerbose(reason + QLatin1Char('.')); });
}

AgentListeners::~AgentListeners()
{
    uninstall();
}

void AgentListeners::install(const QList<AgentListener> &table)
{
    uninstall();
    QObject *context = m_context.get();
    // The desktop's notifications come through one signal and are told apart by name.
    auto desktopEvents = std::make_shared<QHash<QString, AgentListener::Desktop>>();
    for (const AgentListener &listener : table) {
        if (listener.line)
            ZBLogging::printlnVerbose(QLatin1String(listener.line));
        if (const auto *application = std::get_if<AgentListener::Application>(&listener.event)) {
            QObject::connect(&m_workspace, application->signal, context,
                             [run = m_run, handler = application->handler](const QVariantMap &info) {
                                 run([&] { handler(info); });
                             });
        } else if (const auto *session = std::get_if<AgentListener::Session>(&listener.event)) {
            QObject::connect(&m_workspace, session->signal, context,
                             [run = m_run, handler = session->handler] { run(handler); });
        } else if (const auto *desktop = std::get_if<AgentListener::Desktop>(&listener.event)) {
            desktopEvents->insert(desktop->name, *desktop);
        } else if (const auto *distributed = std::get_if<AgentListener::Distributed>(&listener.event)) {
            addDistributed(*distributed);
        }
    }
    if (desktopEvents->isEmpty())
        return;
    QObject::connect(&m_desktop, &platform::DesktopNotifications::notification, context,
                     [run = m_run, desktopEvents](const QString &name, const QVariantMap &userInfo) {
                         const auto found = desktopEvents->constFind(name);
                         if (found != desktopEvents->cend())
                             run([&] { found->handler(userInfo); });
                     });
}

void AgentListeners::addDistributed(const AgentListener::Distributed &event)
{
    const auto token = m_center.addObserver(
        event.name,
        [run = m_run, handler = event.handler](const platform::DistributedNotification &notification) {
            run([&] { handler(notification); });
        },
        m_context.get());
    if (token)
        m_tokens << token;
}

void AgentListeners::uninstall()
{
    for (const auto token : std::as_const(m_tokens))
        m_center.removeObserver(token);
    m_tokens.clear();
    // Every connection made with the old context goes with it.
    m_context = std::make_unique<QObject>();
}

} // namespace zuno::agent
