// A policy's output streamed by the per-user agent: the built zunoAgent on private buses with
// the management daemon's stand-in (zuno-daemon-simulator) and a fake login manager holding an
// active seat0 session of this user; a fresh agent for each run. Needs root, whose clients may
// observe the agent's start report. The client tool is this program (--tool), writing 20 MB of text in
// 4 KiB writes; a catalog's observer on a connection of its own counts the bytes of the
// "OutputData" answers that the daemon relays. Measured: the time from the "Started" answer's
// arrival to the arrival of the last byte. The baseline, in the same run: the same tool read by
// a bare ChildProcess pump whose chunks a bare QtDBus client posts as "OutputData" answers
// through the same daemon to the same observer, timed the same way; like the agent, a process
// of its own. Best of three each.
//
//   policy_stream_bench                          the measurement
//   policy_stream_bench --tool policy            the client tool (any other verb does nothing)
//   policy_stream_bench --baseline ADDRESS TOOL  the baseline's pump and client

#include "daemonlink/ZUNODaemonMessages.h"
#include "daemonlink/ZUNODaemonObserver.h"
#include "daemonlink/ZUNOLinkProtocol.h"
#include "daemonlink/ZUNONotificationCenter.h"
#include "platform/ChildProcess.h"
#include "platform/UserDatabase.h"
#include "testing/ChildLines.h"
#include "testing/FakeLogin1.h"
#include "testing/PrivateBus.h"
#include "testing/ScopedEnvironment.h"
#include "testing/TempRoot.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <unistd.h>
#include <vector>

using namespace zuno::daemonlink;
namespace messages = zuno::daemonlink::ZUNODaemonMessages;
using Clock = std::chrono::steady_clock;

namespace {

constexpr qint64 kWriteBytes = 4096;
constexpr qint64 kTotalBytes = 20 * 1024 * 1024;
constexpr int kRounds = 3;

int writeOutput()
{
    QFile out;
    if (!out.open(STDOUT_FILENO, QIODevice::WriteOnly | QIODevice::Unbuffered))
        return 1;
    const QByteArray block = QByteArray(kWriteBytes - 1, 'x') + '\n';
    for (qint64 written = 0; written < kTotalBytes; written += kWriteBytes) {
        if (out.write(block) != kWriteBytes)
            return 1;
    }
    return 0;
}

// What reached the catalog's observer since the last reset.
class Arrivals {
public:
    void add(const QVariantMap &response)
    {
        const QString type = response.value(ResponseTypeKey).toString();
        {
            std::lock_guard lock(m_mutex);
            if (type == StartedResponse) {
                m_started = Clock::now();
            } else if (type == OutputDataResponse) {
                m_bytes += response.value(DataKey).toString().toUtf8().size();
                m_lastByte = Clock::now();
            } else if (type == FinishedResponse || type == PolicyErrorResponse) {
                m_ended = true;
                m_endType = type;
            }
        }
        m_arrived.notify_all();
    }
    void agentStarted(qint64 pid)
    {
        {
            std::lock_guard lock(m_mutex);
            m_agents.push_back(pid);
        }
        m_arrived.notify_all();
    }
    bool waitForAgent(qint64 pid, std::chrono::seconds deadline)
    {
        std::unique_lock lock(m_mutex);
        return m_arrived.wait_for(lock, deadline, [&] { return std::ranges::count(m_agents, pid) > 0; });
    }
    void reset()
    {
        std::lock_guard lock(m_mutex);
        m_bytes = 0;
        m_ended = false;
        m_endType.clear();
    }
    // Seconds from "Started" to the last byte once the run has ended with every byte; -1 when
    // it did not within the deadline.
    double waitForRun(std::chrono::seconds deadline)
    {
        std::unique_lock lock(m_mutex);
        if (!m_arrived.wait_for(lock, deadline, [this] { return m_ended; })) {
            std::fprintf(stderr, "no end of the run in time: %lld of %lld bytes\n", m_bytes, kTotalBytes);
            return -1;
        }
        if (m_bytes != kTotalBytes || m_endType != FinishedResponse) {
            std::fprintf(stderr, "the run ended with %s after %lld of %lld bytes\n", qPrintable(m_endType),
                         m_bytes, kTotalBytes);
            return -1;
        }
        return std::chrono::duration<double>(m_lastByte - m_started).count();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    Clock::time_point m_started;
    Clock::time_point m_lastByte;
    std::vector<qint64> m_agents;
    long long m_bytes = 0;
    bool m_ended = false;
    QString m_endType;
};

const QString AgentStartSelector = QStringLiteral("agentStarted:");

// The catalog's observer on a thread and connection of its own; it also hears the agents' start
// reports.
class CountingCatalog {
public:
    CountingCatalog(const QString &address, Arrivals &arrivals)
    {
        m_context.moveToThread(&m_thread);
        m_thread.start();
        run([&] {
            const QDBusConnection connection = QDBusConnection::connectToBus(address, "bench-catalog");
            m_observer = std::make_unique<ZUNODaemonObserver>(connection);
            m_observer->answer(HandleMessageFromZunoDaemonSelector,
                               [&arrivals](const QVariantMap &response) { arrivals.add(response); });
            m_observer->answer(AgentStartSelector, [&arrivals](const QVariantMap &report) {
                arrivals.agentStarted(report.value(QStringLiteral("pid")).toLongLong());
            });
            const auto center = ZUNONotificationCenter::centerFromDaemonWithName(CenterName, connection);
            m_observing = center &&
                          center->addDaemonObserver(*m_observer, HandleMessageFromZunoDaemonSelector,
                                                    DaemonResponseEventName) &&
                          center->addDaemonObserver(*m_observer, AgentStartSelector,
                                                    QStringLiteral("com.zunosoftware.zuno.agentStart"));
        });
    }
    ~CountingCatalog()
    {
        run([this] { m_observer.reset(); });
        m_thread.quit();
        m_thread.wait();
    }

    bool isObserving() const { return m_observing; }

private:
    void run(const std::function<void()> &fn)
    {
        QMetaObject::invokeMethod(&m_context, fn, Qt::BlockingQueuedConnection);
    }
    QThread m_thread;
    QObject m_context;
    std::unique_ptr<ZUNODaemonObserver> m_observer;
    bool m_observing = false;
};

// The baseline: the tool pumped by a bare ChildProcess, each chunk posted with a bare call.
int runBaseline(const QString &address, const QString &tool)
{
    const QString user = zuno::platform::currentUserName();
    QDBusConnection bus = QDBusConnection::connectToBus(address, "bench-bare-agent");
    const QVariantMap request = messages::request(PolicyEntity, 13, TriggerPolicyRequest,
                                                  {{LocalUsernameKey, user}, {OvanePidKey, 1}});
    bool posted = true;
    const auto post = [&](const QVariantMap &response) {
        QDBusMessage call = QDBusMessage::createMethodCall(CenterName, CenterPath, CenterInterface,
                                                           QStringLiteral("PostNotification"));
        call << AgentResponseEventName << QVariant(response) << quint32(PostOptions);
        posted = bus.call(call, QDBus::Block, InfiniteTimeout).type() == QDBusMessage::ReplyMessage && posted;
    };
    zuno::platform::ChildProcess child;
    if (!child.start(tool, {QStringLiteral("policy")}, QString()))
        return 1;
    child.closeStdinWhenWritten();
    post(messages::responseTo(request, StartedResponse, {{ProcessIdKey, child.pid()}, {UsernameKey, user}}));
    while (child.isOutputOpen(zuno::platform::ChildProcess::Channel::Stdout) ||
           child.isOutputOpen(zuno::platform::ChildProcess::Channel::Stderr)) {
        child.pump(1000, [&](zuno::platform::ChildProcess::Channel, const QByteArray &chunk) {
            if (!chunk.isEmpty())
                post(messages::responseTo(request, OutputDataResponse,
                                          {{DataKey, QString::fromUtf8(chunk)}, {UsernameKey, user}}));
        });
    }
    child.waitForExit();
    post(messages::responseTo(request, FinishedResponse, {{UsernameKey, user}}));
    return posted ? 0 : 1;
}

// Starts the built agent and waits for its start report.
bool startAgent(zuno::platform::ChildProcess &agent, Arrivals &arrivals)
{
    zuno::platform::ChildProcess::Options options;
    // The agent echoes the policy's output on its console.
    options.stdio = zuno::platform::ChildProcess::Stdio::DevNull;
    QString why;
    if (!agent.start(QStringLiteral(ZUNO_AGENT), {}, options, &why)) {
        std::fprintf(stderr, "cannot start the agent: %s\n", qPrintable(why));
        return false;
    }
    if (!arrivals.waitForAgent(agent.pid(), std::chrono::seconds(60))) {
        std::fprintf(stderr, "the agent never reported its start\n");
        return false;
    }
    return true;
}

void stopAgent(zuno::platform::ChildProcess &agent)
{
    agent.terminate();
    agent.waitForExit();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && QByteArray(argv[1]) == "--tool")
        return argc > 2 && QByteArray(argv[2]) == "policy" ? writeOutput() : 0;
    QCoreApplication application(argc, argv);
    if (argc > 3 && QByteArray(argv[1]) == "--baseline")
        return runBaseline(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));

    zuno::testing::ScopedTempRoot root;
    root.writeFile(
        "etc/zuno/com.zunosoftware.zuno.sw_vers.plist",
        "<plist version=\"1.0\"><dict><key>ProductVersion</key><string>10.15</string></dict></plist>");
    const QString libexec = root.makePath("libexec/");
    QFile::link(QStringLiteral(ZUNO_SW_VERS), libexec + "sw_vers");
    // The client tool, where the agent looks for it below the root.
    const QString tool = root.path() + "/usr/local/zuno/bin/zuno";
    root.writeFile("usr/local/zuno/bin/zuno", "#!/bin/sh\nexec '" +
                                                  QCoreApplication::applicationFilePath().toUtf8() +
                                                  "' --tool \"$@\"\n");
    QFile::setPermissions(tool, QFile::permissions(tool) | QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                                    QFileDevice::ExeOther);
    zuno::testing::ScopedEnvironment environment;
    environment.set("ZUNO_LIBEXEC_DIR", libexec.toUtf8());
    environment.set("XDG_SESSION_ID", "bench");
    environment.unset("DISPLAY");
    environment.set("XDG_RUNTIME_DIR", QFile::encodeName(root.makePrivateFolder("run")));

    zuno::testing::PrivateBus systemBus(zuno::testing::PrivateBus::SystemBus |
                                        zuno::testing::PrivateBus::DaemonBus);
    zuno::testing::PrivateBus sessionBus(zuno::testing::PrivateBus::SessionBus);
    zuno::testing::FakeLogin1 login1(systemBus.address());
    // No server address: the agent asks no server for the user.
    zuno::testing::ChildLines daemon(QStringLiteral(ZUNO_DAEMON_SIMULATOR),
                                     {QStringLiteral("--quiet"), QStringLiteral("--vrq-url"), QString()});
    if (!systemBus.isRunning() || !sessionBus.isRunning() || !login1.isRunning() ||
        !daemon.nextLine(std::chrono::seconds(20)).startsWith(QLatin1String("READY"))) {
        std::fprintf(stderr, "needs dbus-daemon and python3-dbusmock\n");
        return 1;
    }
    const QString user = zuno::platform::currentUserName();
    login1.addSession("bench", "seat0", ::getuid(), user, true);
    Arrivals arrivals;
    CountingCatalog catalog(systemBus.address(), arrivals);
    if (!catalog.isObserving()) {
        std::fprintf(stderr, "the daemon refused the counting observer (run as root)\n");
        return 1;
    }
    const ZUNONotificationCenter::Proxy catalogPoster = ZUNONotificationCenter::centerFromDaemonWithName(
        CenterName, QDBusConnection::connectToBus(systemBus.address(), "bench-catalog-poster"));

    if (!catalogPoster) {
        std::fprintf(stderr, "the catalog cannot reach the daemon\n");
        return 1;
    }
    double agentBest = -1;
    double baselineBest = -1;
    const auto keepBest = [](double &best, double seconds) {
        best = best < 0 ? seconds : std::min(best, seconds);
    };
    // The agent's runs, each by a fresh agent, then the baseline's.
    for (int round = 0; round < kRounds; ++round) {
        zuno::platform::ChildProcess agent;
        if (!startAgent(agent, arrivals))
            return 1;
        arrivals.reset();
        // Without waiting: the daemon answers the catalog once the agent has ended the run.
        catalogPoster->postNotificationNameAsync(
            DaemonRequestEventName,
            messages::request(PolicyEntity, 12, TriggerPolicyRequest,
                              {{LocalUsernameKey, user}, {OvanePidKey, QCoreApplication::applicationPid()}}),
            &application, [](const zuno::ZUNOError &) {});
        const double agentSeconds = arrivals.waitForRun(std::chrono::seconds(120));
        stopAgent(agent);
        if (agentSeconds < 0) {
            std::fprintf(stderr, "the agent's run did not deliver every byte\n");
            return 1;
        }
        keepBest(agentBest, agentSeconds);
        std::printf("agent run %d: %.3f s\n", round + 1, agentSeconds);
    }
    for (int round = 0; round < kRounds; ++round) {
        arrivals.reset();
        zuno::platform::ChildProcess baseline;
        zuno::platform::ChildProcess::Options options;
        options.stdio = zuno::platform::ChildProcess::Stdio::DevNull;
        if (!baseline.start(QCoreApplication::applicationFilePath(),
                            {"--baseline", systemBus.address(), tool}, options)) {
            std::fprintf(stderr, "cannot start the baseline\n");
            return 1;
        }
        const double baselineSeconds = arrivals.waitForRun(std::chrono::seconds(120));
        if (baseline.waitForExit() != 0 || baselineSeconds < 0) {
            std::fprintf(stderr, "the baseline's posts failed\n");
            return 1;
        }
        keepBest(baselineBest, baselineSeconds);
        std::printf("baseline run %d: %.3f s\n", round + 1, baselineSeconds);
    }
    std::printf("20 MB policy output, Started to last byte: agent %.3f s, baseline %.3f s\n", agentBest,
                baselineBest);
    std::printf("agent/baseline = %.2f (goal <= 1.5)\n", agentBest / baselineBest);
    return 0;
}
