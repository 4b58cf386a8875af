#pragma once
// The desktop's notification service (org.freedesktop.Notifications) for tests, on the bus at
// an address: answers its calls, records them, and sends its signals when the test says so.
// Its calls are served on the thread that made it, from that thread's event loop.

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <vector>

namespace zuno::testing {

class FakeNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct NotifyCall {
        QString appName;
        uint replacesId = 0;
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expireTimeout = 0;
        uint id = 0; // the number it answered
    };

    // Owns the service name on the bus at address, on a connection of its own; capabilities
    // is what GetCapabilities answers.
    FakeNotificationServer(const QString &address, const QStringList &capabilities = {
                                                       QStringLiteral("actions"), QStringLiteral("body")});
    ~FakeNotificationServer() override;

    bool isRegistered() const { return m_registered; }
    // Every method called, by name, in order.
    const QStringList &calls() const { return m_calls; }
    const std::vector<NotifyCall> &notifyCalls() const { return m_notifyCalls; }
    const QList<uint> &closedIds() const { return m_closedIds; }

    // What the desktop sends when the user clicks a notification, or closes it (reason 2).
    void invokeAction(uint id, const QString &actionKey = QStringLiteral("default"));
    void closeByUser(uint id);
    // From now on every notification is closed as it arrives, its closing signal sent before the
    // answer that gives its number (as a service that shows nothing may).
    void closeEachAtOnce() { m_closeAtOnce = true; }

public slots:
    QStringList GetCapabilities();
    uint Notify(const QString &appName, uint replacesId, const QString &appIcon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int expireTimeout);
    void CloseNotification(uint id);
    QString GetServerInformation(QString &vendor, QString &version, QString &protocolVersion);

private:
    void sendSignal(const QString &name, const QVariantList &arguments);

    QDBusConnection m_bus;
    QStringList m_capabilities;
    bool m_registered = false;
    bool m_closeAtOnce = false;
    QStringList m_calls;
    std::vector<NotifyCall> m_notifyCalls;
    QList<uint> m_closedIds;
    uint m_nextId = 1;
};

} // namespace zuno::testing
