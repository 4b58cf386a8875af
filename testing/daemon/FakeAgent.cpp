#include "testing/daemon/FakeAgent.h"

#include "daemonlink/ZUNODaemonMessages.h"
#include "daemonlink/ZUNODaemonObserver.h"
#include "daemonlink/ZUNODaemonSubscription.h"
#include "daemonlink/ZUNONotificationCenter.h"

#include <QThread>
#include <QTimer>
#include <atomic>
#include <deque>
#include <mutex>
#include <optional>

namespace zuno::testing {

using namespace daemonlink;
using ZUNODaemonMessages::responseTo;

namespace {

QString nextAgentConnectionName()
{
    static std::atomic<int> next{1};
    return QStringLiteral("zuno-fake-agent-%1").arg(next++);
}

} // namespace

struct FakeAgent::Private {
    struct Run {
        QVariantMap request;
        ZUNOObserverReply reply;
        quint64 serial = 0;
        int next = 0;
        bool killed = false;
    };
    struct Outgoing {
        QVariantMap answer;
        std::function<void()> afterwards;
    };

    QString userName;
    QString connectionName;
    std::unique_ptr<QThread> thread;
    QObject *core = nullptr;

    // The agent's thread only.
    ZUNODaemonObserver *observer = nullptr;
    ZUNODaemonSubscription *subscription = nullptr;
    std::function<void()> registeredAgain;
    ZUNONotificationCenter::Proxy proxy;
    std::optional<Run> run;
    std::deque<Run> waitingRuns;
    quint64 nextSerial = 1;
    std::deque<Outgoing> outbox;
    bool sending = false;

    mutable std::mutex mutex;
    QStringList chunks = defaultOutputChunks();
    int chunkDelayMs = 0;
    bool policyFails = false;
    QString mdmOutput;
    QList<QVariantMap> requests;
    QList<QVariantMap> actedOn;
    QList<QVariantMap> answers;
    QStringList log;

    template <typename T> T locked(const T &value) const
    {
        std::lock_guard lock(mutex);
        return value;
    }
    void onAgent(const std::function<void()> &fn)
    {
        if (QThread::currentThread() == core->thread())
            fn();
        else
            QMetaObject::invokeMethod(core, fn, Qt::BlockingQueuedConnection);
    }

    void request(const QVariantMap &request, const ZUNOObserverReply &reply);
    void queueAnswer(QVariantMap answer, std::function<void()> afterwards = {});
    void sendNext();
    void startPolicy(Run run);
    void nextChunk();
    void endRun();
    void kill(const QVariantMap &request);
    void enableUserLevelMdm(const QVariantMap &request);
};

void FakeAgent::Private::request(const QVariantMap &request, const ZUNOObserverReply &reply)
{
    {
        std::lock_guard lock(mutex);
        requests << request;
    }
    if (!ZUNODaemonMessages::agentActsOnRequest(request, userName)) {
        reply.finish();
        return;
    }
    {
        std::lock_guard lock(mutex);
        actedOn << request;
    }
    const QString entityType = request.value(EntityTypeKey).toString();
    const QString requestType = request.value(RequestTypeKey).toString();
    if (entityType == PolicyEntity && requestType == TriggerPolicyRequest) {
        startPolicy(Run{request, reply, nextSerial++});
        return;
    }
    reply.finish();
    if (entityType == PolicyEntity && requestType == KillRequest)
        kill(request);
    else if (entityType == ConfigProfileEntity && requestType == EnableUserLevelMdmRequest)
        enableUserLevelMdm(request);
    else if (entityType == GeneralEntity && requestType == KesmarRequest)
        queueAnswer(responseTo(request, FinishedResponse));
    else if (!(entityType == GeneralEntity && requestType == TriggerNotifyRequest)) {
        std::lock_guard lock(mutex);
        log << ZUNODaemonMessages::unhandledRequestText(request);
    }
}

void FakeAgent::Private::queueAnswer(QVariantMap answer, std::function<void()> afterwards)
{
    answer.insert(UsernameKey, userName);
    outbox.push_back({answer, std::move(afterwards)});
    sendNext();
}

void FakeAgent::Private::sendNext()
{
    if (sending || outbox.empty())
        return;
    const Outgoing outgoing = outbox.front();
    outbox.pop_front();
    {
        std::lock_guard lock(mutex);
        answers << outgoing.answer;
    }
    auto sent = [this, afterwards = outgoing.afterwards](const ZUNOError &) {
        sending = false;
        if (afterwards)
            afterwards();
        sendNext();
    };
    if (!proxy) {
        sent({});
        return;
    }
    sending = true;
    proxy->postNotificationNameAsync(AgentResponseEventName, outgoing.answer, core, sent);
}

void FakeAgent::Private::startPolicy(Run next)
{
    if (run) {
        waitingRuns.push_back(std::move(next));
        return;
    }
    run = std::move(next);
    queueAnswer(responseTo(run->request, MessageReceivedResponse));
    queueAnswer(responseTo(run->request, StartedResponse, {{ProcessIdKey, PolicyProcessId}}));
    nextChunk();
}

void FakeAgent::Private::nextChunk()
{
    const QStringList output = locked(chunks);
    if (run->next >= output.size()) {
        endRun();
        return;
    }
    auto step = [this, serial = run->serial, output] {
        if (!run || run->serial != serial)
            return;
        queueAnswer(responseTo(run->request, OutputDataResponse, {{DataKey, output.at(run->next++)}}));
        nextChunk();
    };
    const int delay = locked(chunkDelayMs);
    if (delay > 0)
        QTimer::singleShot(delay, core, step);
    else
        step();
}

void FakeAgent::Private::endRun()
{
    QVariantMap last = responseTo(run->request, FinishedResponse);
    if (!run->killed && locked(policyFails))
        last = responseTo(run->request, PolicyErrorResponse,
                          {{ErrorKey, QVariant::fromValue(ZUNOError::withMessage(
                                          TaskErrorsDomain, 1, QStringLiteral("The policy run failed")))}});
    const ZUNOObserverReply reply = run->reply;
    run.reset();
    queueAnswer(last, [this, reply] {
        reply.finish();
        if (waitingRuns.empty())
            return;
        Run next = std::move(waitingRuns.front());
        waitingRuns.pop_front();
        startPolicy(std::move(next));
    });
}

void FakeAgent::Private::kill(const QVariantMap &request)
{
    const qint64 processId = ZUNODaemonMessages::integerValue(request.value(ProcessIdKey));
    if (!run || (processId != 0 && processId != PolicyProcessId))
        return;
    run->killed = true;
    endRun();
}

void FakeAgent::Private::enableUserLevelMdm(const QVariantMap &request)
{
    const QString output = locked(mdmOutput);
    if (output.contains(MdmEnrolledSentence)) {
        queueAnswer(responseTo(request, FinishedResponse));
        return;
    }
    queueAnswer(responseTo(request, ErrorResponse,
                           {{ErrorMsgKey, output.isNull() ? QStringLiteral("") : output},
                            {ErrorKey, QVariant::fromValue(ZUNOError(CoreErrorsDomain, -1))}}));
}

FakeAgent::FakeAgent(const QString &userName, Thread thread, const QString &busAddress)
    : d(std::make_unique<Private>())
{
    d->userName = userName;
    d->connectionName = nextAgentConnectionName();
    const QString address =
        busAddress.isEmpty() ? qEnvironmentVariable("ZUNO_DAEMON_BUS_ADDRESS") : busAddress;
    QDBusConnection::connectToBus(address, d->connectionName);
    d->core = new QObject;
    if (thread == Thread::Own) {
        d->thread = std::make_unique<QThread>();
        d->core->moveToThread(d->thread.get());
        d->thread->start();
    }
    d->onAgent([this] {
        d->observer = new ZUNODaemonObserver(QDBusConnection(d->connectionName), d->core);
        d->observer->answerLater(RequestFromZunoDaemonSelector,
                                 [this](const QVariantMap &request, const ZUNOObserverReply &reply) {
                                     d->request(request, reply);
                                 });
    });
}

FakeAgent::~FakeAgent()
{
    d->onAgent([this] {
        d->proxy.reset();
        delete d->core;
    });
    if (d->thread) {
        d->thread->quit();
        d->thread->wait();
    }
    QDBusConnection::disconnectFromBus(d->connectionName);
}

bool FakeAgent::registerWithDaemon()
{
    bool registered = false;
    d->onAgent([this, &registered] {
        if (!d->subscription) {
            d->subscription = new ZUNODaemonSubscription(*d->observer, d->core);
            d->subscription->onRegistered([this](const ZUNONotificationCenter::Proxy &center) {
                d->proxy = center;
                if (d->registeredAgain)
                    d->registeredAgain();
            });
        }
        d->proxy =
            ZUNONotificationCenter::centerFromDaemonWithName(CenterName, QDBusConnection(d->connectionName));
        registered = d->subscription->observe(d->proxy, AgentRequestEventName, RequestFromZunoDaemonSelector);
    });
    return registered;
}

void FakeAgent::whenRegisteredAgain(std::function<void()> then)
{
    d->onAgent([this, &then] { d->registeredAgain = std::move(then); });
}

void FakeAgent::setOutputChunks(const QStringList &chunks)
{
    std::lock_guard lock(d->mutex);
    d->chunks = chunks;
}

QStringList FakeAgent::defaultOutputChunks()
{
    return {
        QStringLiteral("Executing Policy Install Some Pkg...\n[STEP 1 of 3]\nChecking for pol"),
        QStringLiteral("icy ID 12...\n[STEP 2 of 3]\nDownloading http://127.0.0.1/Some%20Pkg.pkg...\n"),
        QStringLiteral("Installing Some Pkg.pkg...\nSuccessfully installed Some Pkg.pkg.\n[STEP 3 of 3]\n"),
        QStringLiteral("Submitting log to http://127.0.0.1/\n"),
    };
}

void FakeAgent::setChunkDelayMs(int ms)
{
    std::lock_guard lock(d->mutex);
    d->chunkDelayMs = ms;
}

void FakeAgent::setPolicyFails(bool fails)
{
    std::lock_guard lock(d->mutex);
    d->policyFails = fails;
}

void FakeAgent::setMdmOutput(const QString &output)
{
    std::lock_guard lock(d->mutex);
    d->mdmOutput = output;
}

QString FakeAgent::userName() const
{
    return d->userName;
}

QList<QVariantMap> FakeAgent::requests() const
{
    return d->locked(d->requests);
}

QList<QVariantMap> FakeAgent::actedOn() const
{
    return d->locked(d->actedOn);
}

QList<QVariantMap> FakeAgent::answers() const
{
    return d->locked(d->answers);
}

QStringList FakeAgent::logLines() const
{
    return d->locked(d->log);
}

} // namespace zuno::testing
