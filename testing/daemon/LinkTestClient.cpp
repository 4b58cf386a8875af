#include "testing/daemon/LinkTestClient.h"

#include <atomic>

namespace zuno::testing {

using namespace daemonlink;

LinkTestClient::LinkTestClient(const QString &busAddress)
{
    static std::atomic<int> next{1};
    m_connectionName = QStringLiteral("zuno-link-test-client-%1").arg(next++);
    QDBusConnection::connectToBus(busAddress.isEmpty() ? qEnvironmentVariable("ZUNO_DAEMON_BUS_ADDRESS")
                                                       : busAddress,
                                  m_connectionName);
    m_observer = std::make_unique<ZUNODaemonObserver>(connection());
    m_subscription = std::make_unique<ZUNODaemonSubscription>(*m_observer);
    m_subscription->onRegistered([this](const ZUNONotificationCenter::Proxy &center) {
        m_center = center;
        if (m_registeredAgain)
            m_registeredAgain();
    });
}

LinkTestClient::~LinkTestClient()
{
    m_subscription.reset();
    m_observer.reset();
    m_center.reset();
    QDBusConnection::disconnectFromBus(m_connectionName);
}

QDBusConnection LinkTestClient::connection() const
{
    return QDBusConnection(m_connectionName);
}

ZUNONotificationCenter::Proxy LinkTestClient::center()
{
    if (!m_center)
        m_center = ZUNONotificationCenter::centerFromDaemonWithName(CenterName, connection());
    return m_center;
}

bool LinkTestClient::observe(const QString &name, const QString &selector, ZUNOError *error)
{
    return m_subscription->observe(center(), name, selector, error);
}

bool LinkTestClient::forget(const QString &name)
{
    const auto proxy = center();
    return proxy && m_subscription->forget(proxy, name);
}

std::shared_ptr<LinkTestClient::Post> LinkTestClient::post(const QString &name, const QVariantMap &userInfo)
{
    auto outcome = std::make_shared<Post>();
    const auto proxy = center();
    if (!proxy) {
        outcome->error = ZUNOError::withMessage(QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner"),
                                                0, QStringLiteral("No daemon"));
        return outcome;
    }
    proxy->postNotificationNameAsync(name, userInfo, &m_context,
                                     [outcome](const ZUNOError &error) { outcome->error = error; });
    return outcome;
}

} // namespace zuno::testing
