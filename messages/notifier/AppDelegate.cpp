#include "messages/notifier/AppDelegate.h"

#include "platform/Clock.h"

#include <QTimer>
#include <cstdio>

namespace notivo {

using zuno::platform::Clock;

namespace {

constexpr qint64 kEndAfterSchedulingMs = 5000;
constexpr qint64 kLongestClickWaitMs = qint64(24) * 3600 * 1000;
// How long the program stays on the buses after its click report: a receiver asks the bus who
// posted it, and cannot tell once the poster has left, so it would have to ignore the click.
constexpr int kStayAfterReportMs = 1000;

} // namespace

AppDelegate::AppDelegate(std::unique_ptr<NotificationService> notificationService, Exit exit)
    : m_notificationService(std::move(notificationService)), m_exit(std::move(exit))
{
    m_notificationService->notificationCenter().setDelegate(this);
}

AppDelegate::~AppDelegate()
{
    m_notificationService->notificationCenter().setDelegate(nullptr);
}

void AppDelegate::applicationDidFinishLaunching()
{
    m_notificationService->scheduleNotification();
    Clock::instance().singleShot(kEndAfterSchedulingMs, &m_timers, [this] { endUnlessWaiting(); });
}

void AppDelegate::didDeliverNotification(zuno::platform::UserNotificationCenter &center,
                                         const zuno::platform::UserNotification &)
{
    if (!center.reportsActivation()) {
        end();
        return;
    }
    m_awaitingActivation = true;
    Clock::instance().singleShot(kLongestClickWaitMs, &m_timers, [this] { end(); });
}

void AppDelegate::didActivateNotification(zuno::platform::UserNotificationCenter &,
                                          const zuno::platform::UserNotification &notification)
{
    m_notificationService->didReceiveActivationForNotification(
        Notification::notificationFromUserNotification(notification),
        [this] { QTimer::singleShot(kStayAfterReportMs, &m_timers, [this] { end(); }); });
}

void AppDelegate::didCloseNotification(zuno::platform::UserNotificationCenter &,
                                       const zuno::platform::UserNotification &)
{
    end();
}

void AppDelegate::didFailToDeliverNotification(zuno::platform::UserNotificationCenter &,
                                               const zuno::platform::UserNotification &,
                                               const zuno::ZUNOError &error)
{
    std::fputs(
        qPrintable(
            QStringLiteral("Unable to deliver the notification: %1\n").arg(error.localizedDescription())),
        stderr);
    end();
}

void AppDelegate::endUnlessWaiting()
{
    if (m_awaitingActivation ||
        !m_notificationService->notificationCenter().scheduledNotifications().isEmpty())
        return;
    end();
}

void AppDelegate::end()
{
    if (m_ended)
        return;
    m_ended = true;
    m_exit(0);
}

} // namespace notivo
