// What the per-user agent costs while nothing happens: the built zunoAgent on two private buses
// with the management daemon's stand-in in-process, a fake login manager holding an active
// seat0 session of this user, and a private X server when Xvfb is there. Measured once the
// daemon has the agent's "agentStart" and 5 s more: the resident set, then the processor time
// over 60 s. The baseline, measured beside it in the same run, is this program re-run as a bare
// Qt program that connects to both buses and turns a one-second timer.
//
//   agent_idle_bench            the measurement (about 70 s)
//   agent_idle_bench --baseline the baseline program (runs until ended)

#include "platform/Buses.h"
#include "platform/ChildProcess.h"
#include "platform/MemoryUsage.h"
#include "platform/UserDatabase.h"
#include "testing/FakeLogin1.h"
#include "testing/PrivateBus.h"
#include "testing/PrivateXServer.h"
#include "testing/ScopedEnvironment.h"
#include "testing/TempRoot.h"
#include "testing/daemon/FakeManagementDaemon.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QStandardPaths>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

int baseline(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    zuno::platform::systemBus();
    zuno::platform::sessionBus();
    QTimer timer;
    timer.start(1000);
    return application.exec();
}

void turnEventLoopFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

double residentMegabytes(qint64 pid)
{
    const qint64 bytes = zuno::platform::residentBytes(pid);
    return bytes < 0 ? -1 : double(bytes) / (1024.0 * 1024.0);
}

// utime + stime of /proc/<pid>/stat, in clock ticks.
qint64 processorTicks(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    // Counted from the state, the third field: utime is the 14th, stime the 15th.
    return fields.size() > 12 ? fields.at(11).toLongLong() + fields.at(12).toLongLong() : -1;
}

bool start(zuno::platform::ChildProcess &child, const QString &program, const QStringList &args)
{
    zuno::platform::ChildProcess::Options options;
    // Their errors show on ours.
    options.stdio = zuno::platform::ChildProcess::Stdio::DevNull;
    QString why;
    if (!child.start(program, args, options, &why)) {
        std::fprintf(stderr, "cannot start %s: %s\n", qPrintable(program), qPrintable(why));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && QByteArray(argv[1]) == "--baseline")
        return baseline(argc, argv);
    QCoreApplication application(argc, argv);

    zuno::testing::ScopedTempRoot root;
    root.writeFile(
        "etc/zuno/com.zunosoftware.zuno.sw_vers.plist",
        "<plist version=\"1.0\"><dict><key>ProductVersion</key><string>10.15</string></dict></plist>");
    const QString libexec = root.makePath("libexec/");
    QFile::link(QStringLiteral(ZUNO_SW_VERS), libexec + "sw_vers");
    zuno::testing::ScopedEnvironment environment;
    environment.set("ZUNO_LIBEXEC_DIR", libexec.toUtf8());
    environment.set("XDG_SESSION_ID", "bench");
    environment.set("XDG_RUNTIME_DIR", QFile::encodeName(root.makePrivateFolder("run")));

    zuno::testing::PrivateBus systemBus(zuno::testing::PrivateBus::SystemBus |
                                        zuno::testing::PrivateBus::DaemonBus);
    zuno::testing::PrivateBus sessionBus(zuno::testing::PrivateBus::SessionBus);
    zuno::testing::FakeManagementDaemon daemon;
    zuno::testing::FakeLogin1 login1(systemBus.address());
    if (!systemBus.isRunning() || !sessionBus.isRunning() || !login1.isRunning()) {
        std::fprintf(stderr, "needs dbus-daemon and python3-dbusmock\n");
        return 1;
    }
    login1.addSession("bench", "seat0", ::getuid(), zuno::platform::currentUserName(), true);
    std::unique_ptr<zuno::testing::PrivateXServer> x;
    if (!QStandardPaths::findExecutable("Xvfb").isEmpty()) {
        x = std::make_unique<zuno::testing::PrivateXServer>();
        if (x->isRunning())
            environment.set("DISPLAY", x->display());
    }

    zuno::platform::ChildProcess agent;
    zuno::platform::ChildProcess bare;
    // Both end with the measurement, whichever way it ends.
    const std::shared_ptr<void> ending(nullptr, [&](void *) {
        for (zuno::platform::ChildProcess *child : {&agent, &bare}) {
            if (child->pid() > 0) {
                child->terminate();
                child->waitForExit();
            }
        }
    });
    if (!start(agent, QStringLiteral(ZUNO_AGENT), {}) ||
        !start(bare, QCoreApplication::applicationFilePath(), {"--baseline"}))
        return 1;
    if (!daemon.waitForPost([](const auto &post) { return post.name == "com.zunosoftware.zuno.agentStart"; },
                            std::chrono::seconds(60))) {
        std::fprintf(stderr, "the agent never reported its start\n");
        return 1;
    }
    turnEventLoopFor(5000);
    const double agentRss = residentMegabytes(agent.pid());
    const double bareRss = residentMegabytes(bare.pid());
    const qint64 agentStart = processorTicks(agent.pid());
    const qint64 bareStart = processorTicks(bare.pid());
    turnEventLoopFor(60000);
    const double ticksPerPercent = double(::sysconf(_SC_CLK_TCK)) * 60.0 / 100.0;
    const double agentCpu = double(processorTicks(agent.pid()) - agentStart) / ticksPerPercent;
    const double bareCpu = double(processorTicks(bare.pid()) - bareStart) / ticksPerPercent;
    std::printf("idle RSS after start-up = %.1f MB (goal <= 20), baseline %.1f MB\n", agentRss, bareRss);
    std::printf("idle CPU over 60 s = %.2f %% of one core (goal <= 0.5), baseline %.2f %%\n", agentCpu,
                bareCpu);
    return 0;
}
