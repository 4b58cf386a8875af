#include "platform/UserNotificationCenter.h"

#include "platform/Buses.h"
#include "platform/Clock.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QObject>
#include <algorithm>
#include <map>
#include <vector>

namespace zuno::platform {

namespace {

const QString kNotificationsService = QStringLiteral("org.freedesktop.Notifications");
const QString kNotificationsPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kNotificationsInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kDefaultAction = QStringLiteral("default");
const int kNotificationsTimeoutMs = 10000;
// A wait for a delivery date is cut into steps no timer can overflow; each step looks at the
// clock again, so a changed wall clock moves the delivery with it.
const qint64 kLongestWaitMs = 3600 * 1000;
const uchar kNormalUrgency = 1;

QString escapedForMarkup(QString text)
{
    return text.replace(QLatin1Char('&'), QLatin1String("&amp;"))
        .replace(QLatin1Char('<'), QLatin1String("&lt;"))
        .replace(QLatin1Char('>'), QLatin1String("&gt;"));
}

// The service has no subtitle field: it leads the body on a line of its own.
QString bodyOf(const UserNotification &notification, bool markup)
{
    const QString body = notification.subtitle.isEmpty()
                             ? notification.informativeText
                             : notification.subtitle + QLatin1Char('\n') + notification.informativeText;
    return markup ? escapedForMarkup(body) : body;
}

ZUNOError errorOf(const QDBusError &error)
{
    return ZUNOError::withMessage(error.name(), 1, error.message());
}

// The centre's talk with the desktop's notification service.
class NotificationsLink : public QObject {
    Q_OBJECT
public:
    NotificationsLink(UserNotificationCenter &center, const QString &applicationName,
                      const QString &desktopEntry)
        : m_center(center), m_applicationName(applicationName), m_desktopEntry(desktopEntry),
          m_bus(sessionBus())
    {
        // Only the service's own signals count: anyone on the bus can send one of that form.
        m_bus.connect(kNotificationsService, kNotificationsPath, kNotificationsInterface,
                      QStringLiteral("ActionInvoked"), this, SLOT(actionInvoked(uint, QString)));
        m_bus.connect(kNotificationsService, kNotificationsPath, kNotificationsInterface,
                      QStringLiteral("NotificationClosed"), this, SLOT(notificationClosed(uint, uint)));
    }

    void schedule(const UserNotification &notification)
    {
        const quint64 id = m_nextScheduleId++;
        m_scheduled.emplace(id, notification);
        waitForDate(id);
    }

    QList<UserNotification> scheduled() const
    {
        QList<UserNotification> list;
        for (const auto &entry : m_scheduled)
            list << entry.second;
        return list;
    }

    void remove(const UserNotification &notification, const std::function<void()> &done)
    {
        // Gone from our list now: the service's closing signal for it is no news to the delegate.
        m_delivered.erase(notification.identifier);
        QDBusMessage close = call(QStringLiteral("CloseNotification"));
        close << notification.identifier;
        whenAnswered(close, [done](const QDBusPendingCall &) {
            if (done)
                done();
        });
    }

    UserNotificationCenterDelegate *delegate = nullptr;
    bool reportsActivation = false;

public slots:
    void actionInvoked(uint id, const QString &actionKey)
    {
        if (keptForLater(id, {id, false, actionKey}))
            return;
        const auto it = m_delivered.find(id);
        if (actionKey != kDefaultAction || it == m_delivered.end() || !delegate)
            return;
        const UserNotification notification = it->second;
        delegate->didActivateNotification(m_center, notification);
    }

    void notificationClosed(uint id, uint)
    {
        if (keptForLater(id, {id, true, QString()}))
            return;
        const auto it = m_delivered.find(id);
        if (it == m_delivered.end())
            return;
        const UserNotification notification = it->second;
        m_delivered.erase(it);
        if (delegate)
            delegate->didCloseNotification(m_center, notification);
    }

private:
    // A signal of the service for a number that no answer has given yet: while a Notify is
    // unanswered it may be that one's (its signal can reach us before its answer does), so it
    // is kept and heard once the answer came. At most a few are kept.
    struct EarlySignal {
        uint id;
        bool closed;
        QString actionKey;
    };
    static constexpr std::size_t kLongestEarlySignals = 16;

    bool keptForLater(uint id, EarlySignal early)
    {
        if (m_unansweredNotifies == 0 || m_delivered.count(id) != 0)
            return false;
        if (m_earlySignals.size() == kLongestEarlySignals)
            m_earlySignals.erase(m_earlySignals.begin());
        m_earlySignals.push_back(std::move(early));
        return true;
    }

    // Hears the kept signals for id, in their order; forgets them all once no Notify is
    // unanswered.
    void hearEarlySignals(uint id)
    {
        std::vector<EarlySignal> forId;
        for (auto it = m_earlySignals.begin(); it != m_earlySignals.end();) {
            if (it->id == id) {
                forId.push_back(std::move(*it));
                it = m_earlySignals.erase(it);
            } else {
                ++it;
            }
        }
        if (m_unansweredNotifies == 0)
            m_earlySignals.clear();
        for (const EarlySignal &early : forId) {
            if (early.closed)
                notificationClosed(early.id, 0);
            else
                actionInvoked(early.id, early.actionKey);
        }
    }

    QDBusMessage call(const QString &method) const
    {
        return QDBusMessage::createMethodCall(kNotificationsService, kNotificationsPath,
                                              kNotificationsInterface, method);
    }

    // Without a session bus a call would never be answered (its watcher never finishes), so it
    // fails at once: the program hears why and ends instead of waiting for ever.
    QDBusPendingCall send(const QDBusMessage &message) const
    {
        if (m_bus.isConnected())
            return m_bus.asyncCall(message, kNotificationsTimeoutMs);
        return QDBusPendingCall::fromError(QDBusError(
            QDBusError::Disconnected, QStringLiteral("no session bus (%1)").arg(busFailure(m_bus))));
    }

    void whenAnswered(const QDBusMessage &message, std::function<void(const QDBusPendingCall &)> handler)
    {
        auto *watcher = new QDBusPendingCallWatcher(send(message), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [handler = std::move(handler)](QDBusPendingCallWatcher *finished) {
                    finished->deleteLater();
                    handler(*finished);
                });
    }

    // A notification counts as scheduled until the service has answered for it.
    void waitForDate(quint64 id)
    {
        const auto it = m_scheduled.find(id);
        if (it == m_scheduled.end())
            return;
        const QDateTime &date = it->second.deliveryDate;
        const qint64 left = date.isValid() ? Clock::instance().now().msecsTo(date) : 0;
        if (left > 0) {
            Clock::instance().singleShot(std::min(left, kLongestWaitMs), this,
                                         [this, id] { waitForDate(id); });
            return;
        }
        deliver(id, it->second);
    }

    // The capabilities decide the body's form, and whether a click will ever be reported.
    void deliver(quint64 id, const UserNotification &notification)
    {
        whenAnswered(call(QStringLiteral("GetCapabilities")),
                     [this, id, notification](const QDBusPendingCall &answer) {
                         const QStringList capabilities = QDBusPendingReply<QStringList>(answer).value();
                         reportsActivation = capabilities.contains(QStringLiteral("actions"));
                         notify(id, notification, capabilities.contains(QStringLiteral("body-markup")));
                     });
    }

    void notify(quint64 id, UserNotification notification, bool markup)
    {
        QDBusMessage message = call(QStringLiteral("Notify"));
        const QVariantMap hints{{QStringLiteral("desktop-entry"), m_desktopEntry},
                                {QStringLiteral("urgency"), QVariant::fromValue(kNormalUrgency)}};
        message << m_applicationName << 0u << QString() << notification.title << bodyOf(notification, markup)
                << QStringList{kDefaultAction, QStringLiteral("Open")} << hints << -1;
        ++m_unansweredNotifies;
        whenAnswered(message, [this, id, notification](const QDBusPendingCall &answer) mutable {
            --m_unansweredNotifies;
            m_scheduled.erase(id);
            const QDBusPendingReply<uint> reply(answer);
            if (reply.isError()) {
                if (m_unansweredNotifies == 0)
                    m_earlySignals.clear();
                if (delegate)
                    delegate->didFailToDeliverNotification(m_center, notification, errorOf(reply.error()));
                return;
            }
            notification.identifier = reply.value();
            m_delivered[notification.identifier] = notification;
            if (delegate)
                delegate->didDeliverNotification(m_center, notification);
            hearEarlySignals(notification.identifier);
        });
    }

    UserNotificationCenter &m_center;
    QString m_applicationName;
    QString m_desktopEntry;
    QDBusConnection m_bus;
    std::map<quint64, UserNotification> m_scheduled;
    quint64 m_nextScheduleId = 1;
    std::map<quint32, UserNotification> m_delivered;
    int m_unansweredNotifies = 0;
    std::vector<EarlySignal> m_earlySignals;
};

} // namespace

struct UserNotificationCenter::Private : NotificationsLink {
    using NotificationsLink::NotificationsLink;
};

UserNotificationCenter::UserNotificationCenter(const QString &applicationName, const QString &desktopEntry)
    : d(std::make_unique<Private>(*this, applicationName, desktopEntry))
{
}

UserNotificationCenter::~UserNotificationCenter() = default;

void UserNotificationCenter::setDelegate(UserNotificationCenterDelegate *delegate)
{
    d->delegate = delegate;
}

void UserNotificationCenter::scheduleNotification(const UserNotification &notification)
{
    d->schedule(notification);
}

QList<UserNotification> UserNotificationCenter::scheduledNotifications() const
{
    return d->scheduled();
}

bool UserNotificationCenter::reportsActivation() const
{
    return d->reportsActivation;
}

void UserNotificationCenter::removeDeliveredNotification(const UserNotification &notification,
                                                         std::function<void()> done)
{
    d->remove(notification, done);
}

} // namespace zuno::platform

#include "UserNotificationCenter_linux.moc"
