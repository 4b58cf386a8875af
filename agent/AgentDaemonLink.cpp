#include "agent/AgentDaemonLink.h"

#include "agent/ZBLogging.h"
#include "daemonlink/ZUNODaemonMessages.h"
#include "daemonlink/ZUNONotificationCenter.h"

#include <QEventLoop>
#include <QTimer>

namespace zuno::agent {

using daemonlink::ZUNONotificationCenter;

void AgentDaemonLink::ClientLogLinkLog::debug(const QString &message)
{
    ZBLogging::logEvent(message);
}

void AgentDaemonLink::ClientLogLinkLog::error(const char *, int, const QString &message)
{
    ZBLogging::logError(message);
}

AgentDaemonLink::AgentDaemonLink(QObject *parent) : QObject(parent)
{
    daemonlink::ZUNOLinkLog::install(&m_log);
    connect(&m_presence, &daemonlink::ZUNODaemonPresence::ownerChanged, this, &AgentDaemonLink::ownerChanged);
}

AgentDaemonLink::~AgentDaemonLink()
{
    // The subscription goes before the observer it renews.
    m_subscription.reset();
    m_observer.reset();
    daemonlink::ZUNOLinkLog::install(nullptr);
}

void AgentDaemonLink::subscribe(const QString &name, const QString &selector,
                                daemonlink::ZUNODaemonObserver::LaterHandler handler)
{
    if (m_subscribed)
        return;
    if (!m_observer) {
        m_observer = std::make_unique<daemonlink::ZUNODaemonObserver>(platform::daemonBus());
        m_observer->answerLater(selector, std::move(handler));
        m_subscription = std::make_unique<daemonlink::ZUNODaemonSubscription>(*m_observer);
        m_subscription->onRegistered([this](const ZUNONotificationCenter::Proxy &) { m_subscribed = true; });
        m_subscription->onFailed([](const ZUNOError &error) {
            ZBLogging::logError(error, QStringLiteral("The management daemon refused the agent's requests"));
        });
    }
    ZUNOError error;
    m_subscribed = m_subscription->observe(ZUNONotificationCenter::defaultCenter(), name, selector, &error);
    if (!error.isNull())
        ZBLogging::logError(error, QStringLiteral("The management daemon refused the agent's requests"));
}

void AgentDaemonLink::ownerChanged(const QString &oldOwner, const QString &newOwner)
{
    // The cached proxy names the old owner: every call through it would fail from now on.
    ZUNONotificationCenter::handleProxyDisconnect();
    if (newOwner.isEmpty()) {
        ZBLogging::logEvent(QStringLiteral("The management daemon left the bus; events are not reported"));
        return;
    }
    ZBLogging::logEvent(oldOwner.isEmpty()
                            ? QStringLiteral("The management daemon is on the bus; events are reported")
                            : QStringLiteral("The management daemon restarted; events are reported"));
    emit daemonAppeared();
}

void AgentDaemonLink::post(const QString &name, const QVariantMap &userInfo)
{
    const ZUNONotificationCenter::Proxy center = ZUNONotificationCenter::defaultCenter();
    if (!center)
        return;
    ++m_pending;
    center->postNotificationNameAsync(name, userInfo, this, [this](const ZUNOError &) {
        if (--m_pending == 0)
            emit reportsAnswered();
    });
}

bool AgentDaemonLink::waitForReports(int timeoutMs)
{
    if (m_pending == 0)
        return true;
    // Real time: the machine waiting for this report does not follow a test's clock.
    QEventLoop loop;
    const QMetaObject::Connection answered =
        connect(this, &AgentDaemonLink::reportsAnswered, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    disconnect(answered);
    return m_pending == 0;
}

} // namespace zuno::agent
