/*
 * Vends the daemon's notification centre and carries each post to the observers registered under
 * its name. Client requests pass through m_callers, which supplies the caller's uid; registrations
 * and posts are then admitted or refused before they touch the records. A post becomes a Walk,
 * which notifyObservers() takes over the records: local observers are called directly, remote ones
 * by an asynchronous Deliver call. Each call ends in answered(), by an answer, a failure or a
 * time-out, and the last one runs the walk's done. Nothing here takes a lock, so the server's
 * state belongs to one thread.
 */
#include "daemonlink/ZUNONotificationServer.h"

#include "daemonlink/ZUNOCallerUids.h"
#include "daemonlink/ZUNOCenterAdaptor.h"
#include "daemonlink/ZUNODaemonAccess.h"
#include "daemonlink/ZUNOLinkLog.h"
#include "daemonlink/ZUNOLinkProtocol.h"
#include "daemonlink/ZUNOLinkValues.h"
#include "platform/Clock.h"
#include "platform/UserDatabase.h"

#include <QDBusPendingCallWatcher>
#include <QPointer>
#include <algorithm>
#include <exception>

namespace zuno::daemonlink {

namespace {

// A refusal with AccessDenied for a reason, or none when there is no reason.
std::optional<ZUNONotificationServer::Refusal> accessDenied(const QString &reason)
{
    // ZUNODaemonAccess answers with a reason for refusing; an empty one means admitted.
    if (reason.isEmpty())
        return std::nullopt;
    return ZUNONotificationServer::Refusal{AccessDeniedError, reason};
}

std::optional<ZUNONotificationServer::Refusal> unknownCaller()
{
    return accessDenied(QStringLiteral("The bus does not know the caller"));
}

} // namespace

// One post on its way to the observers of its name: it ends when every call has ended.
struct ZUNONotificationServer::Walk {
    // Held by shared_ptr in every pending callback, so it lives until the last of them has gone,
    // even when the post itself has ended. admitPost() may change this copy before it is
    // delivered.
    ZUNOPost post;
    // The form sent over the bus, made for the first remote observer and reused for the next ones.
    QVariantMap wireUserInfo;
    // Calls still awaited, plus one share held by notifyObservers() while it goes through the
    // records.
    int unanswered = 0;
    // The observers' user names, each asked once per post.
    QHash<uint, QString> userNames;
    std::function<void()> done;

    QString userName(uint uid)
    {
        auto known = userNames.constFind(uid);
        if (known == userNames.constEnd())
            known = userNames.insert(uid, platform::userNameForUid(uid));
        return known.value();
    }
};

ZUNONotificationServer::ZUNONotificationServer(const QString &registeredName, QObject *parent)
    : QObject(parent), m_registeredName(registeredName), m_connection(QString())
{
    // m_connection is only a placeholder until prepareVendingMachine() assigns the real one.
    ZUNOLinkValues::registerTypes();
}

ZUNONotificationServer::~ZUNONotificationServer()
{
    stopVending();
}

std::unique_ptr<ZUNONotificationServer>
ZUNONotificationServer::notificationServerWithName(const QString &registeredName)
{
    // The server is returned even when the name could not be registered; that failure is only
    // logged.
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
    // Makes a repeated call start afresh: the old adaptor and caller table are deleted before new
    // ones replace them.
    stopVending();
    m_connection = connection;
    // Created before the object is exported, since the handlers of incoming calls go through
    // m_callers.
    m_callers = new ZUNOCallerUids(
        m_connection, [this](const QString &caller) { callerLeft(caller); }, this);
    m_adaptor = new ZUNOCenterAdaptor(*this);
    // Exported before the name is taken, so a client that sees the name appear finds the object
    // already there.
    m_connection.registerObject(CenterPath, CenterInterface, m_adaptor, QDBusConnection::ExportAllSlots);
    m_ownsName = m_connection.registerService(m_registeredName);
    if (!m_ownsName)
        ZUNO_LINK_ERROR(QStringLiteral("Failed to register name (%1)\n").arg(m_registeredName));
    return *this;
}

void ZUNONotificationServer::stopVending()
{
    // The adaptor marks that the server is vending, which lets the destructor and
    // prepareVendingMachine() call this at any time.
    if (!m_adaptor)
        return;
    // The object leaves the bus before its adaptor is deleted, so that no call is dispatched to a
    // dead object.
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
    // The serial tells this record from a later one with the same caller, path and selector. Local
    // records are left out of the usage counts, as they have no caller or user to bound.
    record.serial = m_nextSerial++;
    if (!record.local)
        count(record, 1, 0);
    m_daemonObservers[name].append(std::move(record));
}

template <typename Predicate>
void ZUNONotificationServer::removeRecords(const QString &name, Predicate predicate)
{
    auto list = m_daemonObservers.find(name);
    if (list == m_daemonObservers.end())
        return;
    // The usage counts change together with the list, so a record that leaves gives its place back
    // to its caller and user at once.
    list->removeIf([&](const Record &record) {
        if (!predicate(record))
            return false;
        if (!record.local)
            count(record, -1, 0);
        return true;
    });
    // A name without records is erased, so the table does not grow with every name ever used.
    if (list->isEmpty())
        m_daemonObservers.erase(list);
}

void ZUNONotificationServer::count(const Record &record, int records, int calls)
{
    // Applies the same change per caller and per user. An entry goes only when both numbers are
    // zero: if a client's one record is removed while one call is pending, the entry stays at 0
    // records and 1 call until that call ends.
    auto change = [records, calls](auto &table, const auto &key) {
        Usage &usage = table[key];
        usage.records += records;
        usage.calls += calls;
        // A call that has ended makes room again, so the next time the bound is reached it is
        // logged anew.
        if (calls < 0)
            usage.skipLogged = false;
        if (usage.records == 0 && usage.calls == 0)
            table.remove(key);
    };
    change(m_callerUsage, record.service);
    change(m_userUsage, record.uid);
}

void ZUNONotificationServer::addDaemonObserver(std::shared_ptr<ZUNOLocalObserver> observer,
                                               const QString &selector, const QString &name)
{
    // The leading 0 is replaced by the serial in append(). Nothing looks for duplicates here: a
    // local observer added twice for a name is called twice per post.
    append({0, selector, {}, {}, 0, std::move(observer)}, name);
}

void ZUNONotificationServer::removeDaemonObserver(const ZUNOLocalObserver *observer, const QString &name)
{
    removeRecords(name, [observer](const Record &record) { return record.local.get() == observer; });
}

QList<ZUNONotificationServer::ObserverRecord> ZUNONotificationServer::observers(const QString &name) const
{
    QList<ObserverRecord> result;
    for (const Record &record : m_daemonObservers.value(name))
        result << ObserverRecord{record.selector, record.service, record.path, record.uid,
                                 bool(record.local)};
    return result;
}

ZUNONotificationServer::Load ZUNONotificationServer::load() const
{
    Load load;
    // Sums the caller table only, since the user table counts the same records and calls again.
    // Calls that a post has stopped waiting for are still included until they end.
    for (const Usage &usage : m_callerUsage) {
        load.records += usage.records;
        load.callsInFlight += usage.calls;
    }
    load.postsInProgress = m_postsInProgress;
    load.callers = m_callers ? m_callers->count() : 0;
    return load;
}

void ZUNONotificationServer::postNotificationName(const QString &name, const QVariantMap &userInfo,
                                                  std::function<void()> done)
{
    auto walk = std::make_shared<Walk>();
    // A post from within the daemon has no calling service, carries uid 0 and does not pass
    // through admitPost(). done may run before this returns, for instance when the name has no
    // observers.
    walk->post = ZUNOPost{name, userInfo, {}, 0};
    walk->done = std::move(done);
    notifyObservers(walk);
}

bool ZUNONotificationServer::hasRecord(const QString &caller, const QString &path, const QString &selector,
                                       const QString &name) const
{
    const QList<Record> records = m_daemonObservers.value(name);
    return std::any_of(records.begin(), records.end(), [&](const Record &record) {
        return !record.local && record.service == caller && record.path == path &&
               record.selector == selector;
    });
}

std::optional<ZUNONotificationServer::Refusal>
ZUNONotificationServer::boundRecord(const QString &caller, uint uid, const QString &path,
                                    const QString &selector) const
{
    if (path.size() > MaxPathLength || selector.size() > MaxSelectorLength)
        return Refusal{QDBusError::errorString(QDBusError::InvalidArgs),
                       QStringLiteral("The observer's path or selector is too long")};
    // The caller bound limits one connection, the user bound all connections of one user together.
    // With one place left the registration passes and fills it; the next is refused.
    if (m_callerUsage.value(caller).records >= MaxRecordsPerCaller ||
        m_userUsage.value(uid).records >= MaxRecordsPerUser)
        return Refusal{QDBusError::errorString(QDBusError::LimitsExceeded),
                       QStringLiteral("Too many observers registered")};
    return std::nullopt;
}

void ZUNONotificationServer::addRemoteObserver(const QDBusMessage &call, const QString &path,
                                               const QString &selector, const QString &name)
{
    m_callers->withUid(call.service(), [this, call, path, selector, name](std::optional<uint> uid) {
        // Each check relies on the one before: without a refusal uid is known to be set, which is
        // what lets the later lines dereference it.
        std::optional<Refusal> refusal = uid ? admitObserver(*uid, name) : unknownCaller();
        // Looked up before the bounds are checked, so that repeating a registration succeeds even
        // for a client that is already at its limit.
        const bool present = !refusal && hasRecord(call.service(), path, selector, name);
        if (!refusal && !present)
            refusal = boundRecord(call.service(), *uid, path, selector);
        if (refusal) {
            refuse(call, *refusal);
            return;
        }
        if (!present)
            append({0, selector, call.service(), path, *uid, nullptr}, name);
        reply(call);
    });
}

void ZUNONotificationServer::removeRemoteObserver(const QDBusMessage &call, const QString &path,
                                                  const QString &name)
{
    // Through the caller's queue, so that it follows the caller's earlier registration.
    m_callers->withUid(call.service(), [this, call, path, name](std::optional<uint>) {
        // The match on service confines a caller to its own records. The uid is not needed for
        // that, and the reply is sent even when nothing matched.
        removeRecords(name, [&](const Record &record) {
            return !record.local && record.service == call.service() && record.path == path;
        });
        reply(call);
    });
}

void ZUNONotificationServer::callerLeft(const QString &caller)
{
    // A copy of the keys, because removeRecords() may erase entries from the table while the loop
    // runs. Calls in flight to this caller stay counted until they end.
    const QStringList names = m_daemonObservers.keys();
    for (const QString &name : names)
        removeRecords(name,
                      [&caller](const Record &record) { return !record.local && record.service == caller; });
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
        // Takes the walk's own post by non-const reference, so whatever it changes there is what
        // the observers receive.
        if (const std::optional<Refusal> refusal = admitPost(walk->post)) {
            refuse(call, *refusal);
            return;
        }
        // The client's reply waits for the whole walk, which is what makes its blocking post
        // return only after delivery.
        walk->done = [this, call] { reply(call); };
        notifyObservers(walk);
    });
}

void ZUNONotificationServer::notifyObservers(const std::shared_ptr<Walk> &walk)
{
    ++m_postsInProgress;
    // The walk's own share: the post ends only once every call has been made.
    walk->unanswered = 1;
    const ZUNODaemonAccess::UserNames userNames = [&walk](uint uid) { return walk->userName(uid); };
    try {
        // The observers as they are now: one registered meanwhile waits for the next post.
        const QList<Record> records = m_daemonObservers.value(walk->post.name);
        // The list is a copy, so a failing observer can be removed from the table during the loop.
        // With two observers that answer at once, unanswered goes 1, 2, 1, 2, 1 and reaches 0 only
        // in the final answered(); without the extra share it would reach 0 after the first
        // observer and end the post too early.
        for (const Record &record : records) {
            // Local observers are asked whether they know the selector, remote ones are filtered
            // by user. A skipped record takes no share of the walk.
            const bool skipped = record.local ? !record.local->respondsToSelector(record.selector)
                                              : !deliversTo(record.uid, walk->post, userNames);
            if (skipped)
                continue;
            ++walk->unanswered;
            callRecord(walk, record);
        }
    } catch (const std::exception &exception) {
        ZUNO_LINK_ERROR(QStringLiteral("Unable to send notification [%1] - %2.")
                            .arg(walk->post.name, QString::fromUtf8(exception.what())));
    }
    // Gives back the walk's own share, also after an exception, which ends the loop early.
    answered(walk);
}

void ZUNONotificationServer::answered(const std::shared_ptr<Walk> &walk)
{
    // Must be called exactly once for each share taken, or the post ends too early or never.
    if (--walk->unanswered > 0)
        return;
    --m_postsInProgress;
    if (walk->done)
        walk->done();
}

void ZUNONotificationServer::callRecord(const std::shared_ptr<Walk> &walk, const Record &record)
{
    if (!record.local) {
        deliverRemotely(walk, record);
        return;
    }
    // The observer ends its call once, on this thread; the server may have gone by then, and
    // the post may have stopped waiting.
    QPointer<QObject> delivery = new QObject(this);
    // The plain QObject serves only as the timer's context; deleting it after the answer cancels
    // the time-out.
    const std::shared_ptr<bool> waiting = boundDelivery(walk, delivery, true);
    QPointer<ZUNONotificationServer> self(this);
    const quint64 serial = record.serial;
    auto done = [self, walk, serial, waiting, delivery](const QString &failure) {
        if (delivery)
            delivery->deleteLater();
        // Whichever comes first, the answer or the time-out, clears the flag, and the other then
        // does nothing. This also covers an observer that calls done and throws afterwards. A
        // failure reported after the time-out therefore does not remove the record.
        if (!*waiting || !self)
            return;
        *waiting = false;
        self->called(walk, serial, failure.isEmpty() ? Outcome::Answered : Outcome::Failed, failure);
    };
    try {
        record.local->receive(record.selector, walk->post, done);
    } catch (const std::exception &exception) {
        done(QString::fromUtf8(exception.what()));
    }
}

bool ZUNONotificationServer::mayCall(const Record &record, const QString &name)
{
    Usage &caller = m_callerUsage[record.service];
    Usage &user = m_userUsage[record.uid];
    // Both bounds must have room: one connection at its limit is skipped alone, while a user at
    // the limit is skipped on every connection.
    if (caller.calls < MaxCallsPerCaller && user.calls < MaxCallsPerUser)
        return true;
    // Once while the client stays at its bound: a client that never answers must not fill the log.
    if (!caller.skipLogged || !user.skipLogged)
        ZUNO_LINK_ERROR(
            QStringLiteral("A daemon observer of user %1 has not answered %2 calls: notification %3 "
                           "is not sent to it")
                .arg(record.uid)
                .arg(std::max(caller.calls, user.calls))
                .arg(name));
    caller.skipLogged = true;
    user.skipLogged = true;
    return false;
}

void ZUNONotificationServer::deliverRemotely(const std::shared_ptr<Walk> &walk, const Record &record)
{
    if (!mayCall(record, walk->post.name)) {
        // No call is made, so the share that notifyObservers() took for this record is returned
        // here.
        answered(walk);
        return;
    }
    if (walk->wireUserInfo.isEmpty())
        walk->wireUserInfo = ZUNOLinkValues::toWire(walk->post.userInfo);
    QDBusMessage call = QDBusMessage::createMethodCall(record.service, record.path, ObserverInterface,
                                                       QStringLiteral("Deliver"));
    call << record.selector << QVariant(walk->wireUserInfo);
    // The call itself has no time-out: it stays counted until the client answers or leaves
    // the bus, as the bus counts it; the post waits for it DeliverTimeoutMs at most.
    auto *watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(call, InfiniteTimeout), this);
    // Matched by the decrement in the finished handler, which runs from the event loop and so
    // cannot come before this line.
    count(record, 0, 1);
    // The time-out is the watcher's: it lets go of the post as soon as the call has ended.
    const std::shared_ptr<bool> waiting = boundDelivery(walk, watcher, false);
    // Captures a copy of the record, since the original may have been removed by the time the call
    // ends.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, walk, record, waiting] {
        watcher->deleteLater();
        // Comes before the check of the flag: a late answer no longer matters to the post, but it
        // still frees the client's place for another call.
        count(record, 0, -1);
        if (!*waiting)
            return;
        *waiting = false;
        if (!watcher->isError()) {
            called(walk, record.serial, Outcome::Answered, {});
            return;
        }
        const QDBusError error = watcher->error();
        // An unknown selector is neither logged nor held against the observer. Limits and memory
        // shortages are logged and the record is kept; any other error is logged and removes it.
        Outcome outcome = Outcome::Failed;
        if (error.name() == UnknownSelectorError)
            outcome = Outcome::DoesNotAnswer;
        else if (error.type() == QDBusError::LimitsExceeded || error.type() == QDBusError::NoMemory)
            outcome = Outcome::Busy;
        called(walk, record.serial, outcome, error.name() + QStringLiteral(": ") + error.message());
    });
}

// The post waits for one delivery DeliverTimeoutMs at most: the flag that the delivery's end and
// its time-out share says whether it still does. The timer goes with context (and context with
// the time-out when dropContext).
std::shared_ptr<bool> ZUNONotificationServer::boundDelivery(const std::shared_ptr<Walk> &walk,
                                                            QObject *context, bool dropContext)
{
    auto waiting = std::make_shared<bool>(true);
    platform::Clock::instance().singleShot(
        DeliverTimeoutMs, context, [this, walk, waiting, context, dropContext] {
            // A local delivery's context has no further use after the time-out. A remote one is
            // the call's watcher, which must live on to count the call down when it finally ends.
            if (dropContext)
                context->deleteLater();
            if (!*waiting)
                return;
            *waiting = false;
            ZUNO_LINK_ERROR(QStringLiteral("A daemon observer did not answer notification %1 in time")
                                .arg(walk->post.name));
            // Goes straight to answered() and not through called(), so a slow observer keeps its
            // record and is called for the next post.
            answered(walk);
        });
    return waiting;
}

void ZUNONotificationServer::called(const std::shared_ptr<Walk> &walk, quint64 serial, Outcome outcome,
                                    const QString &failure)
{
    if (outcome == Outcome::Failed || outcome == Outcome::Busy)
        ZUNO_LINK_ERROR(QStringLiteral("Exception thrown while trying to send a message to a daemon observer "
                                       "for notification %1: %2")
                            .arg(walk->post.name, failure));
    // Only a failure of the observer itself drops it; a bus out of room is tried again next time.
    if (outcome == Outcome::Failed)
        removeRecords(walk->post.name, [serial](const Record &record) { return record.serial == serial; });
    answered(walk);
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
    // Runs before the walk starts, so user names are looked up directly and not through the walk's
    // cache.
    return accessDenied(ZUNODaemonAccess::admitPost(post, platform::userNameForUid));
}

std::optional<ZUNONotificationServer::Refusal> ZUNONotificationServer::admitObserver(uint uid,
                                                                                     const QString &name)
{
    // Asked at registration only; what a registered observer then receives is decided for each
    // post by deliversTo().
    return accessDenied(ZUNODaemonAccess::admitObserver(uid, name));
}

bool ZUNONotificationServer::deliversTo(uint uid, const ZUNOPost &post,
                                        const ZUNODaemonAccess::UserNames &userNames)
{
    return ZUNODaemonAccess::deliversTo(uid, post, userNames);
}

} // namespace zuno::daemonlink
