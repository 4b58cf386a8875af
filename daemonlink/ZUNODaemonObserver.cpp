/*
 * Answers D-Bus calls to an exported object by looking up the handler stored for the selector,
 * once the sender has been checked against the daemon name's owner and uid. A sender that passes
 * is remembered, so later calls from it skip the bus queries until the watcher sees the name
 * change owner or another daemon is set. Both kinds of handler end up in one table as later
 * handlers, which leaves Deliver a single way to run them and to turn their exceptions into
 * failures.
 */
#include "daemonlink/ZUNODaemonObserver.h"

#include "daemonlink/ZUNOBusPeers.h"
#include "daemonlink/ZUNODaemonMessages.h"
#include "daemonlink/ZUNOLinkProtocol.h"
#include "daemonlink/ZUNOLinkValues.h"
#include "platform/Buses.h"

#include <QDBusServiceWatcher>
#include <atomic>
#include <exception>

namespace zuno::daemonlink {

namespace {

QString freshPath()
{
    // Atomic, so observers made on different threads do not share a path; the first one ends in 1.
    static std::atomic<quint64> next{1};
    return ObserverPathPrefix + QString::number(next++);
}

} // namespace

ZUNODaemonObserver::ZUNODaemonObserver(const QDBusConnection &connection, QObject *parent)
    : QObject(parent), m_connection(connection), m_path(freshPath()), m_daemonName(CenterName),
      m_daemonUid(platform::daemonUid())
{
    ZUNOLinkValues::registerTypes();
    m_exported =
        m_connection.registerObject(m_path, ObserverInterface, this, QDBusConnection::ExportAllSlots);
    watchDaemonName();
}

ZUNODaemonObserver::~ZUNODaemonObserver()
{
    if (m_exported)
        m_connection.unregisterObject(m_path);
}

void ZUNODaemonObserver::answer(const QString &selector, Handler handler)
{
    // If handler throws, finish() is skipped and the catch in Deliver replies with the failure
    // instead.
    answerLater(selector,
                [handler = std::move(handler)](const QVariantMap &userInfo, const ZUNOObserverReply &reply) {
                    handler(userInfo);
                    reply.finish();
                });
}

void ZUNODaemonObserver::answerLater(const QString &selector, LaterHandler handler)
{
    m_handlers.insert(selector, std::move(handler));
}

void ZUNODaemonObserver::setExpectedDaemon(const QString &name, uint uid)
{
    m_daemonName = name;
    m_daemonUid = uid;
    // The remembered sender was checked against the old name and uid.
    m_verifiedDaemon.clear();
    watchDaemonName();
}

void ZUNODaemonObserver::watchDaemonName()
{
    delete m_watcher;
    m_watcher =
        new QDBusServiceWatcher(m_daemonName, m_connection, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, [this] { m_verifiedDaemon.clear(); });
}

bool ZUNODaemonObserver::isFromDaemon(const QString &sender)
{
    // An empty sender would equal an empty m_verifiedDaemon below and pass.
    if (sender.isEmpty())
        return false;
    if (sender == m_verifiedDaemon)
        return true;
    // Not seen yet, or the name changed hands since: ask the bus who owns it and as whom.
    m_verifiedDaemon.clear();
    if (ZUNOBusPeers::nameOwner(m_connection, m_daemonName) != sender)
        return false;
    if (ZUNOBusPeers::connectionUid(m_connection, sender) != m_daemonUid)
        return false;
    m_verifiedDaemon = sender;
    return true;
}

void ZUNODaemonObserver::Deliver(const QString &selector, const QVariantMap &userInfo)
{
    if (!isFromDaemon(message().service())) {
        sendErrorReply(AccessDeniedError, QStringLiteral("Only the daemon may call this observer"));
        return;
    }
    const auto handler = m_handlers.constFind(selector);
    if (handler == m_handlers.constEnd()) {
        sendErrorReply(UnknownSelectorError, selector);
        return;
    }
    // Stops QtDBus from replying by itself on return; the answer goes out through reply, perhaps
    // much later.
    setDelayedReply(true);
    const ZUNOObserverReply reply(connection(), message());
    // A copy, so a handler that replaces its own entry in m_handlers does not destroy itself while
    // running.
    const LaterHandler handle = handler.value();
    try {
        handle(ZUNOLinkValues::fromWire(userInfo), reply);
    } catch (const std::exception &exception) {
        reply.fail(QString::fromUtf8(exception.what()));
    } catch (...) {
        reply.fail(QStringLiteral("unknown exception"));
    }
}

} // namespace zuno::daemonlink
