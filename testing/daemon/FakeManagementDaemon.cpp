#include "testing/daemon/FakeManagementDaemon.h"

#include "daemonlink/ZUNODaemonMessages.h"
#include "platform/Clock.h"
#include "platform/QueuedCall.h"
#include "testing/Wait.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QHash>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <future>
#include <mutex>

namespace zuno::testing {

using namespace daemonlink;
using Refusal = ZUNONotificationServer::Refusal;

namespace {

// The process id of the daemon's own runs in its canned answers.
constexpr qint64 DaemonRunProcessId = 5150;
const QString BrainSelector = QStringLiteral("handleDaemonNotification:");

struct Behaviour {
    enum class Mode { Default, Silent, Scripted, TimeoutAfterDelivery };
    Mode mode = Mode::Default;
    QList<FakeResponse> responses;
};

QString nextDaemonConnectionName()
{
    static std::atomic<int> next{1};
    return QStringLiteral("zuno-fake-daemon-%1").arg(next++);
}

// The requests the daemon passes on to the agents.
bool isForAgents(const QString &requestType)
{
    static const QStringList types = {TriggerPolicyRequest, KillRequest, EnableUserLevelMdmRequest,
                                      KesmarRequest, TriggerNotifyRequest};
    return types.contains(requestType);
}

QList<FakeResponse> runOfItsOwn(const QString &output)
{
    return {{MessageReceivedResponse, {}, 0},
            {StartedResponse, {{ProcessIdKey, DaemonRunProcessId}}, 0},
            {OutputDataResponse, {{DataKey, output}}, 0},
            {FinishedResponse, {}, 0}};
}

} // namespace

struct FakeManagementDaemon::Private {
    class RecordingServer;
    class DaemonBrain;

    QString address;
    bool onSystemBus = false;
    QThread thread;
    // Calls reach the daemon's thread as queued calls, which ThreadSanitizer can follow.
    platform::QueuedCallReceiver *context = nullptr;

    // The daemon's thread only.
    QString connectionName;
    // Why the last connection failed, as the bus library said it when it was made.
    QString connectionFailure;
    QString squatterName;
    std::unique_ptr<RecordingServer> server;
    std::shared_ptr<DaemonBrain> brain;

    mutable std::mutex mutex;
    QString vrqUrl = QStringLiteral("https://127.0.0.1:8443/");
    bool allowInvalidCertificate = false;
    qint64 didUpgrade = 0;
    bool open = false;
    QHash<QString, Behaviour> scripts;
    QHash<QString, int> silentCounts;
    int failPosts = 0;
    QString failErrorName;
    QList<RecordedPost> records;
    QString uniqueName;
    std::function<void(const RecordedPost &)> listener;

    template <typename T> T locked(const T &value) const
    {
        std::lock_guard lock(mutex);
        return value;
    }
    // Runs fn on the daemon's thread and waits for it; never from that thread.
    void onDaemon(const std::function<void()> &fn)
    {
        std::promise<void> done;
        platform::queueCall(context, [&fn, &done] {
            fn();
            done.set_value();
        });
        done.get_future().wait();
    }

    void start(Presence presence);
    QDBusConnection connectAs(const QString &name) const;
    void connect();
    void makeServer();
    void record(const ZUNOPost &post, const std::optional<Refusal> &refusal, bool own);
    std::optional<Refusal> takeFailPost();
    Behaviour behaviourFor(const QVariantMap &request);
    std::shared_future<void> ownPost(const QString &name, const QVariantMap &userInfo);
    void ownPostHere(const QString &name, const QVariantMap &userInfo, std::function<void()> then);
    void handleRequest(const QVariantMap &request, const ZUNOLocalObserver::Done &done);
    void defaultAction(const QVariantMap &request, const ZUNOLocalObserver::Done &done);
    QList<FakeResponse> cannedAnswers(const QVariantMap &request) const;
    void answer(const QVariantMap &request, QList<FakeResponse> responses);
    QVariantMap forAgents(QVariantMap request) const;
};

// The server half with the stand-in's controls in its admission, recording every client post.
class FakeManagementDaemon::Private::RecordingServer : public ZUNONotificationServer {
public:
    explicit RecordingServer(FakeManagementDaemon::Private &daemon) : m_daemon(daemon) {}

protected:
    std::optional<Refusal> admitPost(ZUNOPost &post) override
    {
        std::optional<Refusal> refusal;
        if (!m_daemon.locked(m_daemon.open))
            refusal = ZUNONotificationServer::admitPost(post);
        if (!refusal)
            refusal = m_daemon.takeFailPost();
        m_daemon.record(post, refusal, false);
        return refusal;
    }
    std::optional<Refusal> admitObserver(uint uid, const QString &name) override
    {
        if (m_daemon.locked(m_daemon.open))
            return std::nullopt;
        return ZUNONotificationServer::admitObserver(uid, name);
    }
    bool deliversTo(uint uid, const ZUNOPost &post, const ZUNODaemonAccess::UserNames &userNames) override
    {
        return m_daemon.locked(m_daemon.open) || ZUNONotificationServer::deliversTo(uid, post, userNames);
    }

private:
    FakeManagementDaemon::Private &m_daemon;
};

// The daemon's own observers: requests, agents' answers and event reports.
class FakeManagementDaemon::Private::DaemonBrain : public ZUNOLocalObserver {
public:
    explicit DaemonBrain(FakeManagementDaemon::Private &daemon) : m_daemon(daemon) {}

    bool respondsToSelector(const QString &selector) const override { return selector == BrainSelector; }
    void receive(const QString &, const ZUNOPost &post, Done done) override
    {
        if (post.name == DaemonRequestEventName) {
            m_daemon.handleRequest(post.userInfo, done);
            return;
        }
        if (post.name == AgentResponseEventName) {
            m_daemon.ownPostHere(DaemonResponseEventName, post.userInfo, [done] { done({}); });
            return;
        }
        done({});
    }

private:
    FakeManagementDaemon::Private &m_daemon;
};

QDBusConnection FakeManagementDaemon::Private::connectAs(const QString &name) const
{
    return onSystemBus ? QDBusConnection::connectToBus(QDBusConnection::SystemBus, name)
                       : QDBusConnection::connectToBus(address, name);
}

void FakeManagementDaemon::Private::connect()
{
    connectionName = nextDaemonConnectionName();
    const QDBusConnection connection = connectAs(connectionName);
    connectionFailure = connection.isConnected() ? QString() : connection.lastError().message();
    std::lock_guard lock(mutex);
    uniqueName = connection.baseService();
}

void FakeManagementDaemon::Private::makeServer()
{
    server = std::make_unique<RecordingServer>(*this);
    server->prepareVendingMachine(QDBusConnection(connectionName));
    QStringList names = {DaemonRequestEventName, AgentResponseEventName};
    for (const QString &event : ZUNODaemonMessages::eventNames())
        names << ZUNODaemonMessages::eventNotificationName(event);
    for (const QString &name : names)
        server->addDaemonObserver(brain, BrainSelector, name);
}

void FakeManagementDaemon::Private::record(const ZUNOPost &post, const std::optional<Refusal> &refusal,
                                           bool own)
{
    const RecordedPost recorded{zuno::platform::Clock::instance().monotonicMs(),
                                post.name,
                                post.userInfo,
                                post.sender,
                                post.senderUid,
                                locked(uniqueName),
                                refusal ? refusal->errorName : QString(),
                                own};
    std::function<void(const RecordedPost &)> notify;
    {
        std::lock_guard lock(mutex);
        records << recorded;
        notify = listener;
    }
    if (notify)
        notify(recorded);
}

std::optional<Refusal> FakeManagementDaemon::Private::takeFailPost()
{
    std::lock_guard lock(mutex);
    if (failPosts <= 0)
        return std::nullopt;
    --failPosts;
    return Refusal{failErrorName, QStringLiteral("The daemon failed this post")};
}

Behaviour FakeManagementDaemon::Private::behaviourFor(const QVariantMap &request)
{
    const QString entityType = request.value(EntityTypeKey).toString();
    const QString requestType = request.value(RequestTypeKey).toString();
    const QStringList keys = {
        key(entityType, requestType, ZUNODaemonMessages::integerValue(request.value(EntityIdKey))),
        key(entityType, requestType)};
    std::lock_guard lock(mutex);
    for (const QString &key : keys) {
        auto silent = silentCounts.find(key);
        if (silent != silentCounts.end() && silent.value() > 0) {
            --silent.value();
            return {Behaviour::Mode::Silent, {}};
        }
    }
    for (const QString &key : keys) {
        if (scripts.contains(key))
            return scripts.value(key);
    }
    return {};
}

std::shared_future<void> FakeManagementDaemon::Private::ownPost(const QString &name,
                                                                const QVariantMap &userInfo)
{
    auto delivered = std::make_shared<std::promise<void>>();
    std::shared_future<void> future = delivered->get_future().share();
    platform::queueCall(context, [this, name, userInfo, delivered] {
        ownPostHere(name, userInfo, [delivered] { delivered->set_value(); });
    });
    return future;
}

void FakeManagementDaemon::Private::ownPostHere(const QString &name, const QVariantMap &userInfo,
                                                std::function<void()> then)
{
    record(ZUNOPost{name, userInfo, {}, 0}, std::nullopt, true);
    if (!server) {
        then();
        return;
    }
    server->postNotificationName(name, userInfo, std::move(then));
}

void FakeManagementDaemon::Private::handleRequest(const QVariantMap &request,
                                                  const ZUNOLocalObserver::Done &done)
{
    const Behaviour behaviour = behaviourFor(request);
    switch (behaviour.mode) {
    case Behaviour::Mode::Silent:
        done({});
        return;
    case Behaviour::Mode::Scripted:
        done({});
        answer(request, behaviour.responses);
        return;
    case Behaviour::Mode::TimeoutAfterDelivery:
        defaultAction(request, [](const QString &) {});
        return;
    case Behaviour::Mode::Default:
        defaultAction(request, done);
        return;
    }
}

QVariantMap FakeManagementDaemon::Private::forAgents(QVariantMap request) const
{
    std::lock_guard lock(mutex);
    request.insert(VrqUrlKey, vrqUrl);
    request.insert(AllowInvalidCertificateKey, allowInvalidCertificate);
    return request;
}

void FakeManagementDaemon::Private::defaultAction(const QVariantMap &request,
                                                  const ZUNOLocalObserver::Done &done)
{
    if (isForAgents(request.value(RequestTypeKey).toString())) {
        // Passed on; the catalog's post returns when the agents have handled it.
        ownPostHere(AgentRequestEventName, forAgents(request), [done] { done({}); });
        return;
    }
    done({});
    answer(request, cannedAnswers(request));
}

QList<FakeResponse> FakeManagementDaemon::Private::cannedAnswers(const QVariantMap &request) const
{
    const QString entityType = request.value(EntityTypeKey).toString();
    const QString requestType = request.value(RequestTypeKey).toString();
    if (requestType == ApplyPatchRequest)
        return runOfItsOwn(QStringLiteral("Applying the patch policy\n"));
    if (requestType == UpgradeRequest)
        return {{FinishedResponse, {{DidUpgradeKey, locked(didUpgrade)}}, 0}};
    if (requestType != ProcessProfileRequest)
        return {};
    if (entityType == ConfigProfileEntity)
        return runOfItsOwn(QStringLiteral("Installing the configuration profile\n"));
    if (entityType == EBookEntity)
        return {{ErrorResponse,
                 {{ErrorCodeKey, 0},
                  {ErrorMsgKey, QStringLiteral("The e-book is ready to download")},
                  {RedirectURLKey, QStringLiteral("http://127.0.0.1/ebooks/book.epub")}},
                 0}};
    return {{FinishedResponse, {}, 0}};
}

void FakeManagementDaemon::Private::answer(const QVariantMap &request, QList<FakeResponse> responses)
{
    if (responses.isEmpty())
        return;
    const FakeResponse next = responses.takeFirst();
    auto send = [this, request, next, responses] {
        ownPostHere(DaemonResponseEventName,
                    ZUNODaemonMessages::responseTo(request, next.responseType, next.keys),
                    [this, request, responses] { answer(request, responses); });
    };
    if (next.delayMs > 0)
        QTimer::singleShot(next.delayMs, context, send);
    else
        send();
}

void FakeManagementDaemon::Private::start(Presence presence)
{
    brain = std::make_shared<DaemonBrain>(*this);
    context = new platform::QueuedCallReceiver;
    context->moveToThread(&thread);
    platform::followThreadEnd(thread);
    thread.start();
    onDaemon([this, presence] {
        connect();
        if (presence == Presence::Vending)
            makeServer();
    });
}

FakeManagementDaemon::FakeManagementDaemon(Presence presence, const QString &busAddress)
    : d(std::make_unique<Private>())
{
    d->address = busAddress.isEmpty() ? qEnvironmentVariable("ZUNO_DAEMON_BUS_ADDRESS") : busAddress;
    d->start(presence);
}

FakeManagementDaemon::FakeManagementDaemon(Presence presence, OnSystemBus) : d(std::make_unique<Private>())
{
    d->onSystemBus = true;
    d->start(presence);
}

FakeManagementDaemon::~FakeManagementDaemon()
{
    // Whatever holds a copy of a connection goes before the connection is closed.
    d->onDaemon([this] {
        d->server.reset();
        QDBusConnection::disconnectFromBus(d->connectionName);
        if (!d->squatterName.isEmpty())
            QDBusConnection::disconnectFromBus(d->squatterName);
    });
    d->thread.quit();
    platform::waitForThreadEnd(d->thread);
    delete d->context;
}

void FakeManagementDaemon::vend()
{
    d->onDaemon([this] {
        if (!d->server)
            d->makeServer();
    });
}

void FakeManagementDaemon::vanish()
{
    d->onDaemon([this] { d->server.reset(); });
}

void FakeManagementDaemon::restart()
{
    d->onDaemon([this] {
        d->server.reset();
        QDBusConnection::disconnectFromBus(d->connectionName);
        d->connect();
        d->makeServer();
    });
}

void FakeManagementDaemon::refuseName()
{
    d->onDaemon([this] {
        d->server.reset();
        if (d->squatterName.isEmpty()) {
            d->squatterName = nextDaemonConnectionName();
            d->connectAs(d->squatterName).registerService(CenterName);
        }
        d->makeServer();
    });
}

QString FakeManagementDaemon::uniqueName() const
{
    return d->locked(d->uniqueName);
}

bool FakeManagementDaemon::isVending() const
{
    bool vending = false;
    d->onDaemon([this, &vending] { vending = d->server && d->server->ownsName(); });
    return vending;
}

QString FakeManagementDaemon::whyNotVending() const
{
    QString why;
    d->onDaemon([this, &why] {
        if (d->server && d->server->ownsName())
            return;
        const QDBusConnection connection(d->connectionName);
        if (!connection.isConnected()) {
            why = d->connectionFailure.isEmpty() ? QStringLiteral("not connected") : d->connectionFailure;
            return;
        }
        if (!d->server) {
            why = QStringLiteral("the centre is not offered");
            return;
        }
        const QDBusReply<QString> owner = connection.interface()->serviceOwner(CenterName);
        if (owner.isValid()) {
            why = QStringLiteral("%1 owns the name").arg(owner.value());
            return;
        }
        // Asked again for the bus's own words, which name the rule that refused it.
        constexpr uint DoNotQueue = 4;
        const QDBusMessage reply =
            connection.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                           QStringLiteral("/org/freedesktop/DBus"),
                                                           QStringLiteral("org.freedesktop.DBus"),
                                                           QStringLiteral("RequestName"))
                            << CenterName << DoNotQueue);
        if (reply.type() == QDBusMessage::ErrorMessage) {
            why = reply.errorMessage();
            return;
        }
        connection.interface()->unregisterService(CenterName);
        why = QStringLiteral("the name was not free when the centre was offered");
    });
    return why;
}

void FakeManagementDaemon::setVrqUrl(const QString &url)
{
    std::lock_guard lock(d->mutex);
    d->vrqUrl = url;
}

void FakeManagementDaemon::setAllowInvalidCertificate(bool allow)
{
    std::lock_guard lock(d->mutex);
    d->allowInvalidCertificate = allow;
}

void FakeManagementDaemon::setDidUpgrade(qint64 didUpgrade)
{
    std::lock_guard lock(d->mutex);
    d->didUpgrade = didUpgrade;
}

void FakeManagementDaemon::setOpenAccess(bool open)
{
    std::lock_guard lock(d->mutex);
    d->open = open;
}

void FakeManagementDaemon::setPostListener(std::function<void(const RecordedPost &)> listener)
{
    // The listener replaced goes after the lock.
    std::lock_guard lock(d->mutex);
    std::swap(d->listener, listener);
}

QString FakeManagementDaemon::key(const QString &entityType, const QString &requestType)
{
    return entityType + QLatin1Char('/') + requestType;
}

QString FakeManagementDaemon::key(const QString &entityType, const QString &requestType, qint64 entityId)
{
    return key(entityType, requestType) + QLatin1Char('/') + QString::number(entityId);
}

void FakeManagementDaemon::script(const QString &key, const QList<FakeResponse> &responses)
{
    std::lock_guard lock(d->mutex);
    d->scripts.insert(key, {Behaviour::Mode::Scripted, responses});
}

void FakeManagementDaemon::silent(const QString &key)
{
    std::lock_guard lock(d->mutex);
    d->scripts.insert(key, {Behaviour::Mode::Silent, {}});
}

void FakeManagementDaemon::silentFirst(const QString &key, int count)
{
    std::lock_guard lock(d->mutex);
    d->silentCounts.insert(key, count);
}

void FakeManagementDaemon::timeoutAfterDelivery(const QString &key)
{
    std::lock_guard lock(d->mutex);
    d->scripts.insert(key, {Behaviour::Mode::TimeoutAfterDelivery, {}});
}

void FakeManagementDaemon::failPost(int count, const QString &errorName)
{
    std::lock_guard lock(d->mutex);
    d->failPosts = count;
    d->failErrorName = errorName;
}

std::shared_future<void> FakeManagementDaemon::postToAgents(const QVariantMap &request)
{
    return d->ownPost(AgentRequestEventName, d->forAgents(request));
}

std::shared_future<void> FakeManagementDaemon::respond(const QVariantMap &response)
{
    return d->ownPost(DaemonResponseEventName, response);
}

std::shared_future<void> FakeManagementDaemon::post(const QString &name, const QVariantMap &userInfo)
{
    return d->ownPost(name, userInfo);
}

QList<RecordedPost> FakeManagementDaemon::posts(const QString &name) const
{
    std::lock_guard lock(d->mutex);
    if (name.isEmpty())
        return d->records;
    QList<RecordedPost> result;
    for (const RecordedPost &post : d->records)
        if (post.name == name)
            result << post;
    return result;
}

bool FakeManagementDaemon::waitForPost(const std::function<bool(const RecordedPost &)> &predicate,
                                       std::chrono::milliseconds timeout) const
{
    return waitUntil(
        [&] {
            const QList<RecordedPost> all = posts();
            return std::any_of(all.begin(), all.end(), predicate);
        },
        timeout);
}

ZUNONotificationServer::Load FakeManagementDaemon::load() const
{
    ZUNONotificationServer::Load result;
    d->onDaemon([this, &result] {
        if (d->server)
            result = d->server->load();
    });
    return result;
}

QList<ZUNONotificationServer::ObserverRecord> FakeManagementDaemon::observers(const QString &name) const
{
    QList<ZUNONotificationServer::ObserverRecord> result;
    d->onDaemon([this, &name, &result] {
        if (d->server)
            result = d->server->observers(name);
    });
    return result;
}

} // namespace zuno::testing
