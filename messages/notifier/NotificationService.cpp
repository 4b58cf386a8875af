#include "messages/notifier/NotificationService.h"

#include "messages/notifier/ArgumentParser.h"
#include "platform/Buses.h"
#include "platform/DistributedNotificationCenter.h"
#include "platform/UserDatabase.h"
#include "support/ZUNOSearch.h"
#include "support/ZUNOSystemInformation.h"

#include <cstdio>

namespace notivo {

using zuno::platform::DistributedNotificationCenter;

namespace {

const QString kRoot = QStringLiteral("root");
const QString kEnv = QStringLiteral("/usr/bin/env");

void printLine(FILE *stream, const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stream);
    std::fflush(stream);
}

} // namespace

NotificationService::NotificationService(
    std::unique_ptr<zuno::platform::UserNotificationCenter> notificationCenter, const QStringList &arguments,
    std::unique_ptr<zuno::agent::ZUNONotifyingTask> task)
    : m_notificationCenter(std::move(notificationCenter)), m_arguments(arguments), m_task(std::move(task))
{
}

NotificationService::~NotificationService() = default;

void NotificationService::scheduleNotification()
{
    if (restartAsLoggedInUser())
        runAgainAsLoggedInUser();
    else
        scheduleNotificationNow();
}

void NotificationService::scheduleNotificationNow()
{
    const QVariantMap options = ArgumentParser::parse(m_arguments);
    if (!options.contains(QStringLiteral("message"))) {
        printLine(stdout, QStringLiteral("Require arguments missing.  Message text is required."));
        return;
    }
    scheduleNotification(Notification::notificationFromUserOptions(options));
}

void NotificationService::scheduleNotification(const Notification &notification)
{
    m_notificationCenter->scheduleNotification(notification.notification());
}

void NotificationService::didReceiveActivationForNotification(const Notification &notification,
                                                              std::function<void()> done)
{
    zuno::ZUNOError error;
    if (!DistributedNotificationCenter::defaultCenter().postNotificationName(
            DidReceiveNotificationName, QString(), notification.notification().userInfo,
            DistributedNotificationCenter::DeliverImmediately |
                DistributedNotificationCenter::PostToAllSessions,
            &error))
        printLine(stderr, QStringLiteral("Unable to report the click: %1").arg(error.localizedDescription()));
    m_notificationCenter->removeDeliveredNotification(notification.notification(), std::move(done));
}

bool NotificationService::restartAsLoggedInUser()
{
    m_currentLoggedInUser = currentlyRunningUser();
    if (m_currentLoggedInUser != kRoot)
        return false;
    m_currentLoggedInUser = currentlyLoggedInUser();
    return !zuno::support::ZUNOSearch::isEmptyAfterStrip(m_currentLoggedInUser) &&
           m_currentLoggedInUser != kRoot;
}

void NotificationService::runAgainAsLoggedInUser()
{
    // su starts the user's login shell with a cleared environment; env gives the command back
    // the way to the user's desktop session.
    const QStringList session = zuno::platform::sessionBusEnvironmentFor(m_currentLoggedInUser);
    const QStringList command = session.isEmpty() ? m_arguments : QStringList{kEnv} + session + m_arguments;
    m_task->executeAsUser(command, m_currentLoggedInUser);
}

QString NotificationService::currentlyRunningUser() const
{
    return zuno::platform::currentUserName();
}

QString NotificationService::currentlyLoggedInUser() const
{
    return zuno::support::ZUNOSystemInformation::systemInformation().currentlyLoggedInUsername();
}

} // namespace notivo
