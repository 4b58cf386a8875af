#pragma once
// A client's object that the daemon calls back: exported at a path of its own on a
// connection, it answers the daemon's Deliver(selector, userInfo) with the handler registered
// for that selector. A selector without a handler answers UnknownSelector (the daemon skips
// the record and keeps it); a handler that throws answers Exception (the daemon drops it).
//
// Only the daemon may call: the current owner of the centre's name, running as the daemon's
// user (platform::daemonUid()). Every other caller gets AccessDenied and reaches no handler.
//
// Threads: the daemon's calls arrive on the thread the observer lives on, the thread that
// made it unless it was moved; handlers and replies run there. Make, use and destroy it there.

#include "daemonlink/ZUNOObserverReply.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QHash>
#include <QObject>
#include <QVariantMap>
#include <functional>

class QDBusServiceWatcher;

namespace zuno::daemonlink {

class ZUNODaemonObserver : public QObject, protected QDBusContext {
    Q_OBJECT
public:
    // Handles a call and returns: the reply goes out when it has returned.
    using Handler = std::function<void(const QVariantMap &userInfo)>;
    // Handles a call and replies through reply, now or later.
    using LaterHandler = std::function<void(const QVariantMap &userInfo, const ZUNOObserverReply &reply)>;

    // Exports the observer on connection at a fresh path below ObserverPathPrefix.
    explicit ZUNODaemonObserver(const QDBusConnection &connection, QObject *parent = nullptr);
    ~ZUNODaemonObserver() override;

    QString path() const { return m_path; }
    QDBusConnection connection() const { return m_connection; }
    bool isExported() const { return m_exported; }

    void answer(const QString &selector, Handler handler);
    void answerLater(const QString &selector, LaterHandler handler);

    // The name whose owner may call, and the user it must run as; by default the centre's
    // name and platform::daemonUid().
    void setExpectedDaemon(const QString &name, uint uid);
    QString daemonName() const { return m_daemonName; }

public slots:
    // The daemon's call (interface com.zunosoftware.zuno.NotificationObserver).
    void Deliver(const QString &selector, const QVariantMap &userInfo);

private:
    bool isFromDaemon(const QString &sender);
    void watchDaemonName();

    QDBusConnection m_connection;
    QString m_path;
    bool m_exported = false;
    QHash<QString, LaterHandler> m_handlers;
    QString m_daemonName;
    uint m_daemonUid;
    // The caller last found to own the name with the right user; cleared when the owner changes.
    QString m_verifiedDaemon;
    QDBusServiceWatcher *m_watcher = nullptr;
};

} // namespace zuno::daemonlink
