#pragma once
// The daemon's centre as it is exported on the bus (interface
// com.zunosoftware.zuno.NotificationCenter): every call is answered later, by the server half,
// once the caller's user is known and, for a post, once every observer has answered.

#include <QDBusContext>
#include <QDBusObjectPath>
#include <QObject>
#include <QVariantMap>

namespace zuno::daemonlink {

class ZUNONotificationServer;

class ZUNOCenterAdaptor : public QObject, protected QDBusContext {
    Q_OBJECT
public:
    explicit ZUNOCenterAdaptor(ZUNONotificationServer &server);

public slots:
    void AddObserver(const QDBusObjectPath &observer, const QString &selector, const QString &name);
    void RemoveObserver(const QDBusObjectPath &observer, const QString &name);
    void PostNotification(const QString &name, const QVariantMap &userInfo, uint options);

private:
    ZUNONotificationServer &m_server;
};

} // namespace zuno::daemonlink
