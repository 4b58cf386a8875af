// The daemon link against a minimal QtDBus relay that carries the same dictionaries with no
// logic (client -> relay -> observer), each peer on a connection and thread of its own on a
// private bus:
// - post round trip: the catalog posts an inventory request, the daemon passes it to the
//   agent, whose answer is relayed back to the catalog's observer (goal: at most twice the
//   relay's time, so a rate ratio of at least 0.5);
// - relay throughput: "OutputData" answers posted by an agent connection and relayed to the
//   catalog's observer, one after another (goal: at least half the relay's rate).

#include "bench/RateReporter.h"
#include "daemonlink/ZUNODaemonMessages.h"
#include "daemonlink/ZUNODaemonObserver.h"
#include "daemonlink/ZUNOLinkProtocol.h"
#include "daemonlink/ZUNONotificationCenter.h"
#include "platform/UserDatabase.h"
#include "testing/PrivateBus.h"
#include "testing/daemon/FakeAgent.h"
#include "testing/daemon/FakeManagementDaemon.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QHash>
#include <QThread>
#include <condition_variable>
#include <mutex>

using namespace zuno::daemonlink;
using zuno::testing::FakeAgent;
using zuno::testing::FakeManagementDaemon;
namespace messages = zuno::daemonlink::ZUNODaemonMessages;

namespace {

const QString RawInterface = QStringLiteral("com.zunosoftware.bench.Raw");
const QString RawRelayPath = QStringLiteral("/relay");
const QString RawObserverPath = QStringLiteral("/observer");

// The minimal relay: Post(name, userInfo) calls the one observer of name and replies once it
// has answered.
class RawRelay : public QObject, protected QDBusContext {
    Q_OBJECT
public:
    QHash<QString, QString> observers; // name -> the observer's unique bus name

public slots:
    void Post(const QString &name, const QVariantMap &userInfo)
    {
        setDelayedReply(true);
        const QDBusMessage call = message();
        QDBusConnection bus = connection();
        QDBusMessage deliver =
            QDBusMessage::createMethodCall(observers.value(name), RawObserverPath, RawInterface, "Deliver");
        deliver << name << QVariant(userInfo);
        auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(deliver, InfiniteTimeout), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [bus, call, watcher]() mutable {
            watcher->deleteLater();
            bus.send(call.createReply());
        });
    }
};

class RawObserver : public QObject {
    Q_OBJECT
public:
    std::function<void(const QVariantMap &)> handler;

public slots:
    void Deliver(const QString &, const QVariantMap &userInfo) { handler(userInfo); }
};

// A thread with an event loop, for objects that must answer while the benchmark blocks.
class Host {
public:
    Host()
    {
        m_context.moveToThread(&m_thread);
        m_thread.start();
    }
    ~Host()
    {
        m_thread.quit();
        m_thread.wait();
    }
    void run(const std::function<void()> &fn)
    {
        QMetaObject::invokeMethod(&m_context, fn, Qt::BlockingQueuedConnection);
    }

private:
    QThread m_thread;
    QObject m_context;
};

// Counts what reached a catalog observer; the benchmark waits for the next one.
class Arrivals {
public:
    void add()
    {
        {
            std::lock_guard lock(m_mutex);
            ++m_count;
        }
        m_arrived.notify_all();
    }
    int count() const
    {
        std::lock_guard lock(m_mutex);
        return m_count;
    }
    void waitBeyond(int count)
    {
        std::unique_lock lock(m_mutex);
        m_arrived.wait(lock, [&] { return m_count > count; });
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_arrived;
    int m_count = 0;
};

QDBusConnection connectionNamed(const QString &address, const QString &name)
{
    return QDBusConnection::connectToBus(address, name);
}

struct Rig {
    zuno::testing::PrivateBus bus;
    QString user = zuno::platform::currentUserName();
    QVariantMap kesmar = messages::request(GeneralEntity, -1, KesmarRequest, {{LocalUsernameKey, user}});
    QVariantMap output = messages::responseTo(
        messages::request(PolicyEntity, 12, TriggerPolicyRequest,
                          {{LocalUsernameKey, user}, {OvanePidKey, 701}}),
        OutputDataResponse,
        {{DataKey, QStringLiteral("Downloading http://127.0.0.1/Some%20Pkg.pkg...\n[STEP 2 of 3]\nInstalling "
                                  "Some Pkg.pkg...\n")},
         {UsernameKey, user}});
    Arrivals arrivals;

    // The link: the daemon's stand-in, an agent's, the catalog's observer and two posters.
    std::unique_ptr<FakeManagementDaemon> daemon = std::make_unique<FakeManagementDaemon>();
    std::unique_ptr<FakeAgent> agent = std::make_unique<FakeAgent>(user, FakeAgent::Thread::Own);
    Host catalogHost;
    std::unique_ptr<ZUNODaemonObserver> catalog;
    ZUNONotificationCenter::Proxy catalogPoster;
    ZUNONotificationCenter::Proxy agentPoster;

    // The relay and its peers.
    Host relayHost;
    Host rawAgentHost;
    Host rawCatalogHost;
    std::unique_ptr<RawRelay> relay;
    std::unique_ptr<RawObserver> rawAgent;
    std::unique_ptr<RawObserver> rawCatalog;
    QDBusConnection rawPoster = connectionNamed(bus.address(), "bench-raw-poster");

    Rig()
    {
        agent->registerWithDaemon();
        catalogHost.run([this] {
            const QDBusConnection connection = connectionNamed(bus.address(), "bench-catalog");
            catalog = std::make_unique<ZUNODaemonObserver>(connection);
            catalog->answer(HandleMessageFromZunoDaemonSelector,
                            [this](const QVariantMap &) { arrivals.add(); });
            ZUNONotificationCenter::centerFromDaemonWithName(CenterName, connection)
                ->addDaemonObserver(*catalog, HandleMessageFromZunoDaemonSelector, DaemonResponseEventName);
        });
        catalogPoster = ZUNONotificationCenter::centerFromDaemonWithName(
            CenterName, connectionNamed(bus.address(), "bench-catalog-poster"));
        agentPoster = ZUNONotificationCenter::centerFromDaemonWithName(
            CenterName, connectionNamed(bus.address(), "bench-agent-poster"));
        makeRelay();
    }

    ~Rig()
    {
        catalogHost.run([this] { catalog.reset(); });
        relayHost.run([this] { relay.reset(); });
        rawAgentHost.run([this] { rawAgent.reset(); });
        rawCatalogHost.run([this] { rawCatalog.reset(); });
    }

    // Exports an object on a connection of its own, made on host's thread.
    template <typename T>
    void exportOn(Host &host, std::unique_ptr<T> &object, const QString &name, const QString &path)
    {
        host.run([&] {
            object = std::make_unique<T>();
            connectionNamed(bus.address(), name)
                .registerObject(path, RawInterface, object.get(), QDBusConnection::ExportAllSlots);
        });
    }

    void makeRelay()
    {
        exportOn(relayHost, relay, "bench-relay", RawRelayPath);
        exportOn(rawCatalogHost, rawCatalog, "bench-raw-catalog", RawObserverPath);
        exportOn(rawAgentHost, rawAgent, "bench-raw-agent", RawObserverPath);
        rawCatalog->handler = [this](const QVariantMap &) { arrivals.add(); };
        // Like the agent: answer the call, then post the answer.
        rawAgent->handler = [this](const QVariantMap &request) {
            QDBusMessage post = QDBusMessage::createMethodCall(QDBusConnection("bench-relay").baseService(),
                                                               RawRelayPath, RawInterface, "Post");
            post << AgentResponseEventName << QVariant(messages::responseTo(request, FinishedResponse));
            QDBusConnection("bench-raw-agent").asyncCall(post, InfiniteTimeout);
        };
        relay->observers = {
            {DaemonRequestEventName, QDBusConnection("bench-raw-agent").baseService()},
            {AgentResponseEventName, QDBusConnection("bench-raw-catalog").baseService()},
        };
    }

    void rawPost(const QString &name, const QVariantMap &userInfo)
    {
        QDBusMessage post = QDBusMessage::createMethodCall(QDBusConnection("bench-relay").baseService(),
                                                           RawRelayPath, RawInterface, "Post");
        post << name << QVariant(userInfo);
        rawPoster.call(post, QDBus::Block, InfiniteTimeout);
    }
};

std::unique_ptr<Rig> rig;

void BM_RoundTripLink(benchmark::State &state)
{
    for (auto _ : state) {
        const int before = rig->arrivals.count();
        rig->catalogPoster->postNotificationName(DaemonRequestEventName, rig->kesmar, PostOptions);
        rig->arrivals.waitBeyond(before);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RoundTripLink)->UseRealTime();

void BM_RoundTripRelay(benchmark::State &state)
{
    for (auto _ : state) {
        const int before = rig->arrivals.count();
        rig->rawPost(DaemonRequestEventName, rig->kesmar);
        rig->arrivals.waitBeyond(before);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RoundTripRelay)->UseRealTime();

void BM_OutputLink(benchmark::State &state)
{
    for (auto _ : state)
        rig->agentPoster->postNotificationName(AgentResponseEventName, rig->output, PostOptions);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OutputLink)->UseRealTime();

void BM_OutputRelay(benchmark::State &state)
{
    for (auto _ : state)
        rig->rawPost(AgentResponseEventName, rig->output);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OutputRelay)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    rig = std::make_unique<Rig>();
    if (!rig->bus.isRunning() || !rig->catalogPoster || !rig->agentPoster) {
        std::fprintf(stderr, "daemonlink_bench: the private bus or the daemon's stand-in did not start\n");
        return 1;
    }
    zuno::bench::RateReporter reporter("items_per_second");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("post round trip, link / relay", "BM_RoundTripLink", "BM_RoundTripRelay", "0.5");
    reporter.printRatio("relay throughput, link / raw", "BM_OutputLink", "BM_OutputRelay", "0.5");
    rig.reset();
    benchmark::Shutdown();
    return 0;
}

#include "daemonlink_bench.moc"
