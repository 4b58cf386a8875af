#pragma once
// The daemon's centre as a client holds it: a connection and the unique bus name of the
// daemon that owned the well-known name when the proxy was fetched. Once that daemon has
// gone (restarted), every call through the proxy fails with ServiceUnknown, as a stale proxy
// should; the client then fetches a fresh one (ZUNONotificationCenter).
//
// Every call, blocking or not, fails with NoReply when the daemon has not answered it within
// CallTimeoutMs (the bus's usual 25 s), as any other bus call does: a post is answered once the
// daemon has called every observer, which it waits for ZUNONotificationServer::DeliverTimeoutMs
// at most, so only a daemon that hangs times a post out.
//
// Threads: the blocking calls may be made from any thread (QDBusConnection is thread-safe). Do
// not make them on a thread that must serve the daemon meanwhile (the observer's thread): post
// asynchronously there.

#include "platform/ZUNOError.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>

namespace zuno::daemonlink {

class ZUNODaemonObserver;

class ZUNONotificationCenterProxy {
public:
    ZUNONotificationCenterProxy(const QDBusConnection &connection, const QString &daemonName);

    QDBusConnection connection() const { return m_connection; }
    // The daemon's unique bus name.
    QString daemonName() const { return m_daemonName; }

    // Posts userInfo under name and returns when the daemon has called every observer of
    // name; false with the call's error otherwise (ZUNOLinkProtocol::linkError), NoReply after
    // CallTimeoutMs.
    bool postNotificationName(const QString &name, const QVariantMap &userInfo, quint32 options,
                              ZUNOError *error = nullptr) const;
    // The same without waiting: done gets the error (a null one for success) on context's
    // thread, unless context has gone.
    void postNotificationNameAsync(const QString &name, const QVariantMap &userInfo, QObject *context,
                                   std::function<void(const ZUNOError &)> done) const;

    // Registers the observer exported at observerPath on this proxy's connection: the daemon
    // will call it with selector for every post under name. Registering it again for the same
    // selector and name changes nothing.
    bool addDaemonObserver(const QString &observerPath, const QString &selector, const QString &name,
                           ZUNOError *error = nullptr) const;
    bool addDaemonObserver(const ZUNODaemonObserver &observer, const QString &selector, const QString &name,
                           ZUNOError *error = nullptr) const;
    // The same without waiting: done gets the error (a null one for success) on context's
    // thread, unless context has gone.
    void addDaemonObserverAsync(const QString &observerPath, const QString &selector, const QString &name,
                                QObject *context, std::function<void(const ZUNOError &)> done) const;
    // Removes every record of that observer for name.
    bool removeDaemonObserver(const QString &observerPath, const QString &name,
                              ZUNOError *error = nullptr) const;
    bool removeDaemonObserver(const ZUNODaemonObserver &observer, const QString &name,
                              ZUNOError *error = nullptr) const;

private:
    QDBusMessage centerCall(const QString &method, const QVariantList &arguments) const;
    bool callCenter(const QString &method, const QVariantList &arguments, ZUNOError *error) const;
    void callCenterAsync(const QString &method, const QVariantList &arguments, QObject *context,
                         std::function<void(const ZUNOError &)> done) const;

    QDBusConnection m_connection;
    QString m_daemonName;
};

} // namespace zuno::daemonlink
