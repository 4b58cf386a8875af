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
}

LinkTestClient::~LinkTestClient()
{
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
    const auto proxy = center();
    return proxy && proxy->addDaemonObserver(*m_observer, selector, name, error);
}

bool LinkTestClient::forget(const QString &name)
{
    const auto proxy = center();
    return proxy && proxy->removeDaemonObserver(*m_observer, name);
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
