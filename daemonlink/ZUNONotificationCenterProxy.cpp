/*
 * Turns the client's operations into D-Bus method calls on the daemon's centre object. Posting,
 * adding and removing observers differ only in method name and arguments: centerCall() builds the
 * message, callCenter() sends it and blocks, callCenterAsync() sends it and reports through a
 * callback. In both cases a failure becomes a ZUNOError by way of linkError(). The proxy's own
 * state is the connection and the daemon's bus name, both set in the constructor.
 */
#include "daemonlink/ZUNONotificationCenterProxy.h"

#include "daemonlink/ZUNODaemonMessages.h"
#include "daemonlink/ZUNODaemonObserver.h"
#include "daemonlink/ZUNOLinkProtocol.h"
#include "daemonlink/ZUNOLinkValues.h"

#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>

namespace zuno::daemonlink {

using ZUNOLinkProtocol::linkError;

ZUNONotificationCenterProxy::ZUNONotificationCenterProxy(const QDBusConnection &connection,
                                                         const QString &daemonName)
    : m_connection(connection), m_daemonName(daemonName)
{
    // Done here so that it precedes every call that carries toWire() values.
    ZUNOLinkValues::registerTypes();
}

QDBusMessage ZUNONotificationCenterProxy::centerCall(const QString &method,
                                                     const QVariantList &arguments) const
{
    // Addressed to the name given at construction. As that is a unique bus name, which the bus
    // does not hand out again, a call cannot reach a later daemon by mistake.
    QDBusMessage call = QDBusMessage::createMethodCall(m_daemonName, CenterPath, CenterInterface, method);
    call.setArguments(arguments);
    return call;
}

bool ZUNONotificationCenterProxy::callCenter(const QString &method, const QVariantList &arguments,
                                             ZUNOError *error) const
{
    // QDBus::Block runs no event loop while it waits, so objects living on this thread cannot
    // serve incoming calls until the reply or the time-out.
    const QDBusMessage reply = m_connection.call(centerCall(method, arguments), QDBus::Block, CallTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return true;
    setError(error, linkError(reply));
    return false;
}

bool ZUNONotificationCenterProxy::postNotificationName(const QString &name, const QVariantMap &userInfo,
                                                       quint32 options, ZUNOError *error) const
{
    // The explicit QVariant wrappers make the map and the number one argument each; uint travels
    // as the D-Bus type UINT32.
    return callCenter(QStringLiteral("PostNotification"),
                      {name, QVariant(ZUNOLinkValues::toWire(userInfo)), QVariant(uint(options))}, error);
}

void ZUNONotificationCenterProxy::callCenterAsync(const QString &method, const QVariantList &arguments,
                                                  QObject *context,
                                                  std::function<void(const ZUNOError &)> done) const
{
    const QDBusPendingCall pending = m_connection.asyncCall(centerCall(method, arguments), CallTimeoutMs);
    // The watcher is a child of context, so if context is destroyed first, the watcher goes too
    // and done is never called. Qt requires a parent to live in the thread that creates the child:
    // call this on context's thread.
    auto *watcher = new QDBusPendingCallWatcher(pending, context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context, [watcher, done = std::move(done)] {
        // Deferred, because the watcher is still emitting its signal and its error is read on the
        // next line.
        watcher->deleteLater();
        done(watcher->isError() ? linkError(watcher->error()) : ZUNOError());
    });
}

void ZUNONotificationCenterProxy::postNotificationNameAsync(const QString &name, const QVariantMap &userInfo,
                                                            QObject *context,
                                                            std::function<void(const ZUNOError &)> done) const
{
    // Takes no options, unlike the blocking form: PostOptions is what it sends.
    callCenterAsync(QStringLiteral("PostNotification"),
                    {name, QVariant(ZUNOLinkValues::toWire(userInfo)), QVariant(uint(PostOptions))}, context,
                    std::move(done));
}

bool ZUNONotificationCenterProxy::addDaemonObserver(const QString &observerPath, const QString &selector,
                                                    const QString &name, ZUNOError *error) const
{
    // QDBusObjectPath makes the argument travel as an object path and not as a plain string. Only
    // the path is sent, so the observer has to be exported on this same connection for the daemon
    // to reach it.
    return callCenter(QStringLiteral("AddObserver"),
                      {QVariant::fromValue(QDBusObjectPath(observerPath)), selector, name}, error);
}

bool ZUNONotificationCenterProxy::addDaemonObserver(const ZUNODaemonObserver &observer,
                                                    const QString &selector, const QString &name,
                                                    ZUNOError *error) const
{
    // Uses the observer's path and keeps no reference to it; its lifetime remains the caller's
    // concern.
    return addDaemonObserver(observer.path(), selector, name, error);
}

void ZUNONotificationCenterProxy::addDaemonObserverAsync(const QString &observerPath, const QString &selector,
                                                         const QString &name, QObject *context,
                                                         std::function<void(const ZUNOError &)> done) const
{
    callCenterAsync(QStringLiteral("AddObserver"),
                    {QVariant::fromValue(QDBusObjectPath(observerPath)), selector, name}, context,
                    std::move(done));
}

bool ZUNONotificationCenterProxy::removeDaemonObserver(const QString &observerPath, const QString &name,
                                                       ZUNOError *error) const
{
    return callCenter(QStringLiteral("RemoveObserver"),
                      {QVariant::fromValue(QDBusObjectPath(observerPath)), name}, error);
}

bool ZUNONotificationCenterProxy::removeDaemonObserver(const ZUNODaemonObserver &observer,
                                                       const QString &name, ZUNOError *error) const
{
    return removeDaemonObserver(observer.path(), name, error);
}

} // namespace zuno::daemonlink
