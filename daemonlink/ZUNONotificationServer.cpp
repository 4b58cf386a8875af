#include "daemonlink/ZUNONotificationServer.h"

#include "daemonlink/ZUNOCallerUids.h"
#include "daemonlink/ZUNOCenterAdaptor.h"
#include "daemonlink/ZUNODaemonAccess.h"
#include "daemonlink/ZUNOLinkLog.h"
#include "daemonlink/ZUNOLinkProtocol.h"
#include "daemonlink/ZUNOLinkValues.h"
#include "platform/UserDatabase.h"

#include <QDBusPendingCallWatcher>
#include <QPointer>
#include <exception>

namespace zuno::daemonlink {

namespace {

// A refusal with AccessDenied for a reason, or none when there is no reason.
std::optional<ZUNONotificationServer::Refusal> accessDenied(const QString &reason)
{
    if (reason.isEmpty())
        return std::nullopt;
    return ZUNONotificationServer::Refusal{AccessDeniedError, reason};
}

std::optional<ZUNONotificationServer::Refusal> unknownCaller()
{
    return accessDenied(QStringLiteral("The bus does not know the caller"));
}

} // namespace

// One post on its way through the observers of its name.
struct ZUNONotificationServer::Walk {
    ZUNOPost post;
    QVariantMap wireUserInfo;
    qsizetype index = 0;
    std::function<void()> done;
};

ZUNONotificationServer::ZUNONotificationServer(const QString &registeredName, QObject *parent)
    : QObject(parent), m_registeredName(registeredName), m_connection(QString())
{
    ZUNOLinkValues::registerTypes();
}

ZUNONotificationServer::~ZUNONotificationServer()
{
    stopVending();
}

std::unique_ptr<ZUNONotificationServer>
ZUNONotificationServer::notificationServerWithName(const QString &registeredName)
{
    auto server = std::make_unique<ZUNONotificationServer>(registeredName);
    server->prepareVendingMachine();
    return server;
}

std::unique_ptr<ZUNONotificationServer> ZUNONotificationServer::notificationServer()
{
    return notificationServerWithName(CenterName);
}

ZUNONotificationServer &ZUNONotificationServer::prepareVendingMachine(const QDBusConnection &connection)
{
    stopVending();
    m_connection = connection;
    m_callers = new ZUNOCallerUids(m_connection, this);
    m_adaptor = new ZUNOCenterAdaptor(*this);
    m_connection.registerObject(CenterPath, CenterInterface, m_adaptor, QDBusConnection::ExportAllSlots);
    m_ownsName = m_connection.registerService(m_registeredName);
    if (!m_ownsName)
        ZUNO_LINK_ERROR(QStringLiteral("Failed to register name (%1)\n").arg(m_registeredName));
    return *this;
}

void ZUNONotificationServer::stopVending()
{
    if (!m_adaptor)
        return;
    m_connection.unregisterObject(CenterPath);
    if (m_ownsName)
        m_connection.unregisterService(m_registeredName);
    m_ownsName = false;
    delete m_adaptor;
    m_adaptor = nullptr;
    delete m_callers;
    m_callers = nullptr;
}

void ZUNONotificationServer::append(Record record, const QString &name)
{
    record.serial = m_nextSerial++;
    m_daemonObservers[name].append(std::move(record));
}

void ZUNONotificationServer::addDaemonObserver(std::shared_ptr<ZUNOLocalObserver> observer,
                                               const QString &selector, const QString &name)
{
    append({0, selector, {}, {}, 0, std::move(observer)}, name);
}

void ZUNONotificationServer::removeDaemonObserver(const ZUNOLocalObserver *observer, const QString &name)
{
    auto list = m_daemonObservers.find(name);
    if (list == m_daemonObservers.end())
        return;
    list->removeIf([observer](const Record &record) { return record.local.get() == observer; });
    if (list->isEmpty())
        m_daemonObservers.erase(list);
}

QList<ZUNONotificationServer::ObserverRecord> ZUNONotificationServer::observers(const QString &name) const
{
    QList<ObserverRecord> result;
    for (const Record &record : m_daemonObservers.value(name))
        result << ObserverRecord{record.selector, record.service, record.path, record.uid,
                                 bool(record.local)};
    return result;
}

void ZUNONotificationServer::postNotificationName(const QString &name, const QVariantMap &userInfo,
                                                  std::function<void()> done)
{
    auto walk = std::make_shared<Walk>();
    walk->post = ZUNOPost{name, userInfo, {}, 0};
    walk->done = std::move(done);
    notifyObservers(walk);
}

void ZUNONotificationServer::addRemoteObserver(const QDBusMessage &call, const QString &path,
                                               const QString &selector, const QString &name)
{
    m_callers->withUid(call.service(), [this, call, path, selector, name](std::optional<uint> uid) {
        const std::optional<Refusal> refusal = uid ? admitObserver(*uid, name) : unknownCaller();
        if (refusal) {
            refuse(call, *refusal);
            return;
        }
        append({0, selector, call.service(), path, *uid, nullptr}, name);
        reply(call);
    });
}

void ZUNONotificationServer::removeRemoteObserver(const QDBusMessage &call, const QString &path,
                                                  const QString &name)
{
    // Through the caller's queue, so that it follows the caller's earlier registration.
    m_callers->withUid(call.service(), [this, call, path, name](std::optional<uint>) {
        auto list = m_daemonObservers.find(name);
        if (list != m_daemonObservers.end()) {
            list->removeIf([&](const Record &record) {
                return !record.local && record.service == call.service() && record.path == path;
            });
            if (list->isEmpty())
                m_daemonObservers.erase(list);
        }
        reply(call);
    });
}

void ZUNONotificationServer::postFromClient(const QDBusMessage &call, const QString &name,
                                            const QVariantMap &userInfo)
{
    m_callers->withUid(call.service(), [this, call, name, userInfo](std::optional<uint> uid) {
        if (!uid) {
            refuse(call, *unknownCaller());
            return;
        }
        auto walk = std::make_shared<Walk>();
        walk->post = ZUNOPost{name, userInfo, call.service(), *uid};
        if (const std::optional<Refusal> refusal = admitPost(walk->post)) {
            refuse(call, *refusal);
            return;
        }
        walk->done = [this, call] { reply(call); };
        notifyObservers(walk);
    });
}

void ZUNONotificationServer::notifyObservers(const std::shared_ptr<Walk> &walk)
{
    try {
        for (;;) {
            const auto list = m_daemonObservers.constFind(walk->post.name);
            if (list == m_daemonObservers.constEnd() || walk->index >= list->size())
                break;
            const Record record = list->at(walk->index);
            const bool skipped = record.local ? !record.local->respondsToSelector(record.selector)
                                              : !deliversTo(record.uid, walk->post);
            if (!skipped) {
                callRecord(walk, record);
                return;
            }
            ++walk->index;
        }
    } catch (const std::exception &exception) {
        ZUNO_LINK_ERROR(QStringLiteral("Unable to send notification [%1] - %2.")
                            .arg(walk->post.name, QString::fromUtf8(exception.what())));
    }
    if (walk->done)
        walk->done();
}

void ZUNONotificationServer::callRecord(const std::shared_ptr<Walk> &walk, const Record &record)
{
    if (!record.local) {
        deliverRemotely(walk, record);
        return;
    }
    // The observer ends its call once, on this thread; the server may have gone by then.
    auto ended = std::make_shared<bool>(false);
    QPointer<ZUNONotificationServer> self(this);
    const quint64 serial = record.serial;
    auto done = [self, walk, serial, ended](const QString &failure) {
        if (*ended || !self)
            return;
        *ended = true;
        self->called(walk, serial, failure.isEmpty() ? Outcome::Answered : Outcome::Failed, failure);
    };
    try {
        record.local->receive(record.selector, walk->post, done);
    } catch (const std::exception &exception) {
        done(QString::fromUtf8(exception.what()));
    }
}

void ZUNONotificationServer::deliverRemotely(const std::shared_ptr<Walk> &walk, const Record &record)
{
    if (walk->wireUserInfo.isEmpty())
        walk->wireUserInfo = ZUNOLinkValues::toWire(walk->post.userInfo);
    QDBusMessage call = QDBusMessage::createMethodCall(record.service, record.path, ObserverInterface,
                                                       QStringLiteral("Deliver"));
    call << record.selector << QVariant(walk->wireUserInfo);
    auto *watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(call, InfiniteTimeout), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, walk, serial = record.serial] {
        watcher->deleteLater();
        if (!watcher->isError()) {
            called(walk, serial, Outcome::Answered, {});
            return;
        }
        const QDBusError error = watcher->error();
        const Outcome outcome =
            error.name() == UnknownSelectorError ? Outcome::DoesNotAnswer : Outcome::Failed;
        called(walk, serial, outcome, error.name() + QStringLiteral(": ") + error.message());
    });
}

void ZUNONotificationServer::called(const std::shared_ptr<Walk> &walk, quint64 serial, Outcome outcome,
                                    const QString &failure)
{
    // Other posts may have changed the list meanwhile: find the record again by its serial.
    auto list = m_daemonObservers.find(walk->post.name);
    qsizetype position = -1;
    if (list != m_daemonObservers.end()) {
        for (qsizetype i = 0; i < list->size() && position < 0; ++i)
            if (list->at(i).serial == serial)
                position = i;
    }
    if (outcome == Outcome::Failed) {
        ZUNO_LINK_ERROR(QStringLiteral("Exception thrown while trying to send a message to a daemon observer "
                                       "for notification %1: %2")
                            .arg(walk->post.name, failure));
        if (position >= 0) {
            list->removeAt(position);
            if (list->isEmpty())
                m_daemonObservers.erase(list);
            walk->index = position;
        }
    } else if (position >= 0) {
        walk->index = position + 1;
    }
    notifyObservers(walk);
}

void ZUNONotificationServer::reply(const QDBusMessage &call)
{
    m_connection.send(call.createReply());
}

void ZUNONotificationServer::refuse(const QDBusMessage &call, const Refusal &refusal)
{
    m_connection.send(call.createErrorReply(refusal.errorName, refusal.message));
}

std::optional<ZUNONotificationServer::Refusal> ZUNONotificationServer::admitPost(ZUNOPost &post)
{
    return accessDenied(ZUNODaemonAccess::admitPost(post, platform::userNameForUid));
}

std::optional<ZUNONotificationServer::Refusal> ZUNONotificationServer::admitObserver(uint uid,
                                                                                     const QString &name)
{
    return accessDenied(ZUNODaemonAccess::admitObserver(uid, name));
}

bool ZUNONotificationServer::deliversTo(uint uid, const ZUNOPost &post)
{
    return ZUNODaemonAccess::deliversTo(uid, post, platform::userNameForUid);
}

} // namespace zuno::daemonlink
