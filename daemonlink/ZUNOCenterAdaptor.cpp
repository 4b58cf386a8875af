#include "daemonlink/ZUNOCenterAdaptor.h"

#include "daemonlink/ZUNOLinkValues.h"
#include "daemonlink/ZUNONotificationServer.h"

namespace zuno::daemonlink {

ZUNOCenterAdaptor::ZUNOCenterAdaptor(ZUNONotificationServer &server) : QObject(&server), m_server(server) {}

void ZUNOCenterAdaptor::AddObserver(const QDBusObjectPath &observer, const QString &selector,
                                    const QString &name)
{
    setDelayedReply(true);
    m_server.addRemoteObserver(message(), observer.path(), selector, name);
}

void ZUNOCenterAdaptor::RemoveObserver(const QDBusObjectPath &observer, const QString &name)
{
    setDelayedReply(true);
    m_server.removeRemoteObserver(message(), observer.path(), name);
}

void ZUNOCenterAdaptor::PostNotification(const QString &name, const QVariantMap &userInfo, uint)
{
    setDelayedReply(true);
    m_server.postFromClient(message(), name, ZUNOLinkValues::fromWire(userInfo));
}

} // namespace zuno::daemonlink
