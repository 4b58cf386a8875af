// A policy's output streamed by the per-user agent: the built zunoAgent on private buses with
// the management daemon's stand-in in-process and a fake login manager holding an active seat0
// session of this user. The client tool is this program (--tool), writing 20 MB of text in
// 4 KiB writes; a catalog's observer on a connection of its own counts the bytes of the
// "OutputData" answers that the daemon relays. Measured: the time from the "Started" answer's
// arrival to the arrival of the last byte. The baseline, in the same run: the same tool read by
// a bare ChildProcess pump whose chunks a bare QtDBus client posts as "OutputData" answers
// through the same daemon to the same observer, timed the same way. Best of three each.
//
//   policy_stream_bench                 the measurement
//   policy_stream_bench --tool policy   the client tool (any other verb does nothing)

#include "daemonlink/ZUNODaemonMessages.h"
#include "daemonlink/ZUNODaemonObserver.h"
#include "daemonlink/ZUNOLinkProtocol.h"
#include "daemonlink/ZUNONotificationCenter.h"
#include "platform/ChildProcess.h"
#include "platform/UserDatabase.h"
#include "testing/FakeLogin1.h"
#include "testing/PrivateBus.h"
#include "testing/ScopedEnvironment.h"
#include "testing/TempRoot.h"
#include "testing/daemon/FakeManagementDaemon.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <unistd.h>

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
        if (!m_arrived.wait_for(lock, deadline, [this] { return m_ended; }))
            return -1;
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
    long long m_bytes = 0;
    bool m_ended = false;
    QString m_endType;
};

// The catalog's observer on a thread and connection of its own.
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
            ZUNONotificationCenter::centerFromDaemonWithName(CenterName, connection)
                ->addDaemonObserver(*m_observer, HandleMessageFromZunoDaemonSelector,
                                    DaemonResponseEventName);
        });
    }
    ~CountingCatalog()
    {
        run([this] { m_observer.reset(); });
        m_thread.quit();
        m_thread.wait();
    }

private:
    void run(const std::function<void()> &fn)
    {
        QMetaObject::invokeMethod(&m_context, fn, Qt::BlockingQueuedConnection);
    }
    QThread m_thread;
    QObject m_context;
    std::unique_ptr<ZUNODaemonObserver> m_observer;
};

// The baseline: the tool pumped by a bare ChildProcess, each chunk posted with a bare call.
bool runBaseline(const QString &address, const QString &tool, const QString &user)
{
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
        return false;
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
    return posted;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && QByteArray(argv[1]) == "--tool")
        return argc > 2 && QByteArray(argv[2]) == "policy" ? writeOutput() : 0;
    QCoreApplication application(argc, argv);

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
    const QString runtime = root.path() + "/run";
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    environment.set("XDG_RUNTIME_DIR", runtime.toUtf8());

    zuno::testing::PrivateBus systemBus(zuno::testing::PrivateBus::SystemBus |
                                        zuno::testing::PrivateBus::DaemonBus);
    zuno::testing::PrivateBus sessionBus(zuno::testing::PrivateBus::SessionBus);
    zuno::testing::FakeManagementDaemon daemon;
    // No server address: the agent asks no server for the user.
    daemon.setVrqUrl(QString(""));
    zuno::testing::FakeLogin1 login1(systemBus.address());
    if (!systemBus.isRunning() || !sessionBus.isRunning() || !login1.isRunning() || !daemon.isVending()) {
        std::fprintf(stderr, "needs dbus-daemon and python3-dbusmock\n");
        return 1;
    }
    const QString user = zuno::platform::currentUserName();
    login1.addSession("bench", "seat0", ::getuid(), user, true);
    Arrivals arrivals;
    CountingCatalog catalog(systemBus.address(), arrivals);
    const ZUNONotificationCenter::Proxy catalogPoster = ZUNONotificationCenter::centerFromDaemonWithName(
        CenterName, QDBusConnection::connectToBus(systemBus.address(), "bench-catalog-poster"));

    zuno::platform::ChildProcess agent;
    const std::shared_ptr<void> ending(nullptr, [&](void *) {
        if (agent.pid() > 0) {
            agent.terminate();
            agent.waitForExit();
        }
    });
    zuno::platform::ChildProcess::Options options;
    options.stdio = zuno::platform::ChildProcess::Stdio::DevNull;
    QString why;
    if (!catalogPoster || !agent.start(QStringLiteral(ZUNO_AGENT), {}, options, &why)) {
        std::fprintf(stderr, "cannot start the agent: %s\n", qPrintable(why));
        return 1;
    }
    if (!daemon.waitForPost([](const auto &post) { return post.name == "com.zunosoftware.zuno.agentStart"; },
                            std::chrono::seconds(60))) {
        std::fprintf(stderr, "the agent never reported its start\n");
        return 1;
    }

    double agentBest = -1;
    double baselineBest = -1;
    const auto keepBest = [](double &best, double seconds) {
        best = best < 0 ? seconds : std::min(best, seconds);
    };
    for (int round = 0; round < kRounds; ++round) {
        arrivals.reset();
        if (!runBaseline(systemBus.address(), tool, user)) {
            std::fprintf(stderr, "the baseline's posts failed\n");
            return 1;
        }
        const double baselineSeconds = arrivals.waitForRun(std::chrono::seconds(120));
        if (baselineSeconds < 0)
            return 1;
        keepBest(baselineBest, baselineSeconds);
        std::printf("round %d: baseline %.3f s", round + 1, baselineSeconds);
        std::fflush(stdout);
        arrivals.reset();
        catalogPoster->postNotificationName(
            DaemonRequestEventName,
            messages::request(PolicyEntity, 12, TriggerPolicyRequest,
                              {{LocalUsernameKey, user}, {OvanePidKey, QCoreApplication::applicationPid()}}),
            PostOptions);
        const double agentSeconds = arrivals.waitForRun(std::chrono::seconds(120));
        if (agentSeconds < 0) {
            std::fprintf(stderr, "the agent's run did not deliver every byte\n");
            return 1;
        }
        keepBest(agentBest, agentSeconds);
        std::printf(", agent %.3f s\n", agentSeconds);
    }
    std::printf("20 MB policy output, Started to last byte: agent %.3f s, baseline %.3f s\n", agentBest,
                baselineBest);
    std::printf("agent/baseline = %.2f (goal <= 1.5)\n", agentBest / baselineBest);
    return 0;
}
