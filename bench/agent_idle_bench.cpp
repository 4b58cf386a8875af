// What the per-user agent costs at rest and while the machine starts processes: the built
// zunoAgent on two private buses with the management daemon's stand-in in-process, a fake login
// manager holding an active seat0 session of the agent's user, and a private X server when Xvfb
// is there. Measured once the daemon has the agent's "agentStart" and 5 s more: the resident
// set, then the processor time over 60 s at rest, then over 30 s of churn (a child starting
// 1,000 short processes a second as the agent's user).
//
// Baselines, measured beside it in the same run: this program re-run as a bare Qt program that
// connects to both buses and turns a one-second timer (resident set, rest), and re-run as a bare
// listener of the kernel's process connector, reading every message (churn).
//
// As root it measures the agent as root (the process connector), then as nobody (the /proc
// poller); as another user, only as that user (the poller, no bare listener).
//
//   agent_idle_bench                       the measurement (about 4 minutes as root)
//   agent_idle_bench --baseline            the bare Qt program (runs until ended)
//   agent_idle_bench --listener            the bare listener (runs until ended)
//   agent_idle_bench --churn SECONDS RATE  RATE short processes a second for SECONDS

#include "platform/Buses.h"
#include "platform/ChildProcess.h"
#include "platform/MemoryUsage.h"
#include "platform/UserDatabase.h"
#include "testing/ChildLines.h"
#include "testing/FakeLogin1.h"
#include "testing/PrivateBus.h"
#include "testing/PrivateXServer.h"
#include "testing/ScopedEnvironment.h"
#include "testing/TempRoot.h"
#include "testing/daemon/FakeManagementDaemon.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QStandardPaths>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/cn_proc.h>
#include <linux/connector.h>
#include <linux/netlink.h>
#include <memory>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

constexpr int kRestSeconds = 60;
constexpr int kChurnSeconds = 30;
constexpr int kChurnRate = 1000;
constexpr uint kNobody = 65534;

int baseline(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    zuno::platform::systemBus();
    zuno::platform::sessionBus();
    QTimer timer;
    timer.start(1000);
    return application.exec();
}

// The kernel's process connector bound and subscribed (it takes root); -1 when it cannot be.
int openProcessConnector()
{
    const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_CONNECTOR);
    if (fd < 0)
        return -1;
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = CN_IDX_PROC;
    alignas(nlmsghdr) char request[NLMSG_SPACE(sizeof(cn_msg) + sizeof(proc_cn_mcast_op))] = {};
    auto *header = reinterpret_cast<nlmsghdr *>(request);
    header->nlmsg_len = NLMSG_LENGTH(sizeof(cn_msg) + sizeof(proc_cn_mcast_op));
    header->nlmsg_type = NLMSG_DONE;
    auto *message = static_cast<cn_msg *>(NLMSG_DATA(header));
    message->id.idx = CN_IDX_PROC;
    message->id.val = CN_VAL_PROC;
    message->len = sizeof(proc_cn_mcast_op);
    const proc_cn_mcast_op op = PROC_CN_MCAST_LISTEN;
    std::memcpy(message->data, &op, sizeof(op));
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0 ||
        ::send(fd, request, header->nlmsg_len, 0) != ssize_t(header->nlmsg_len)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads every message of the connector as it comes, taking all that wait with one call, and
// does nothing with them.
int listener()
{
    const int fd = openProcessConnector();
    if (fd < 0) {
        std::fprintf(stderr, "cannot listen to the process connector: %s\n", std::strerror(errno));
        return 1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::printf("listening\n");
    std::fflush(stdout);
    constexpr unsigned kSlots = 32;
    alignas(8) static char buffers[kSlots][256];
    iovec vectors[kSlots];
    mmsghdr messages[kSlots];
    for (;;) {
        for (unsigned i = 0; i < kSlots; ++i) {
            vectors[i] = {buffers[i], sizeof(buffers[i])};
            messages[i] = {};
            messages[i].msg_hdr.msg_iov = &vectors[i];
            messages[i].msg_hdr.msg_iovlen = 1;
        }
        if (::recvmmsg(fd, messages, kSlots, MSG_WAITFORONE, nullptr) < 0 && errno != ENOBUFS &&
            errno != EINTR)
            return 1;
    }
}

double secondsOf(const timespec &time)
{
    return double(time.tv_sec) + double(time.tv_nsec) / 1e9;
}

timespec timespecOf(double seconds)
{
    timespec time{};
    time.tv_sec = time_t(seconds);
    time.tv_nsec = long((seconds - double(time.tv_sec)) * 1e9);
    return time;
}

// /bin/true started at an even pace by several threads (a start waits for the program's exec,
// which alone may take a few milliseconds on a busy machine), reaped by one more; a start that is
// due while kMostRunning of them have not been reaped is dropped, so a machine too busy for the
// pace is not buried. Prints how many it started.
int churn(int seconds, int rate)
{
    constexpr int kSpawners = 16;
    constexpr long kMostRunning = 256;
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const double begin = secondsOf(now);
    const double end = begin + seconds;
    const double step = double(kSpawners) / rate;
    std::atomic<long> started{0};
    std::atomic<long> running{0};
    std::atomic<bool> spawning{true};
    std::thread reaper([&] {
        while (spawning || running > 0) {
            if (::waitpid(-1, nullptr, 0) > 0) {
                --running;
            } else if (errno == ECHILD) {
                const timespec pause{0, 1000000};
                ::nanosleep(&pause, nullptr);
            }
        }
    });
    std::vector<std::thread> spawners;
    for (int spawner = 0; spawner < kSpawners; ++spawner) {
        spawners.emplace_back([&, spawner] {
            char program[] = "/bin/true";
            char *const args[] = {program, nullptr};
            double next = begin + spawner * step / kSpawners;
            for (;;) {
                const timespec due = timespecOf(next);
                ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr);
                timespec at{};
                ::clock_gettime(CLOCK_MONOTONIC, &at);
                if (secondsOf(at) >= end)
                    return;
                pid_t pid = 0;
                if (running < kMostRunning) {
                    ++running;
                    if (::posix_spawn(&pid, program, nullptr, nullptr, args, environ) == 0)
                        ++started;
                    else
                        --running;
                }
                next += step;
                ::clock_gettime(CLOCK_MONOTONIC, &at);
                while (next < secondsOf(at))
                    next += step;
            }
        });
    }
    for (std::thread &spawner : spawners)
        spawner.join();
    spawning = false;
    reaper.join();
    std::printf("%ld\n", started.load());
    return 0;
}

void turnEventLoopFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Resident KB of process pid by what is mapped: a file's name, or "[anonymous]" for the heap,
// stacks and other anonymous memory.
QMap<QString, qint64> residentByMapping(qint64 pid)
{
    QMap<QString, qint64> result;
    QFile smaps(QStringLiteral("/proc/%1/smaps").arg(pid));
    if (!smaps.open(QIODevice::ReadOnly))
        return result;
    QString mapping;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // "start-end perms offset dev inode [path]" opens each mapping.
        if (fields.size() >= 5 && fields.at(0).contains('-') && !fields.at(0).endsWith(':')) {
            const QByteArray path = fields.size() > 5 ? fields.at(5) : QByteArray();
            mapping = path.startsWith('/') ? QFileInfo(QFile::decodeName(path)).fileName()
                                           : QStringLiteral("[anonymous]");
        } else if (fields.size() >= 2 && fields.at(0) == "Rss:") {
            result[mapping] += fields.at(1).toLongLong();
        }
    }
    return result;
}

// The mappings that hold most of what the agent has resident above the bare program.
QString residentExcess(qint64 agentPid, qint64 barePid)
{
    const QMap<QString, qint64> agent = residentByMapping(agentPid);
    const QMap<QString, qint64> bare = residentByMapping(barePid);
    QList<std::pair<qint64, QString>> excess;
    for (auto it = agent.cbegin(); it != agent.cend(); ++it)
        excess.append({it.value() - bare.value(it.key()), it.key()});
    std::sort(excess.begin(), excess.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    QStringList parts;
    for (const auto &[kb, name] : excess.mid(0, 10))
        parts << QStringLiteral("%1 %2").arg(name).arg(kb);
    return parts.join(QStringLiteral(", "));
}

double residentMegabytes(qint64 pid)
{
    const qint64 bytes = zuno::platform::residentBytes(pid);
    return bytes < 0 ? -1 : double(bytes) / (1024.0 * 1024.0);
}

// utime + stime of /proc/<pid>/stat, in seconds.
double processorSecondsFromStat(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    // Counted from the state, the third field: utime is the 14th, stime the 15th.
    if (fields.size() <= 12)
        return -1;
    return double(fields.at(11).toLongLong() + fields.at(12).toLongLong()) / double(::sysconf(_SC_CLK_TCK));
}

// The time every thread of pid has run, to the nanosecond (schedstat), else from the clock ticks.
double processorSeconds(qint64 pid)
{
    const QString folder = QStringLiteral("/proc/%1/task").arg(pid);
    qint64 nanoseconds = 0;
    const QStringList tasks = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &task : tasks) {
        QFile schedstat(folder + QLatin1Char('/') + task + QStringLiteral("/schedstat"));
        if (!schedstat.open(QIODevice::ReadOnly))
            return processorSecondsFromStat(pid);
        nanoseconds += schedstat.readAll().split(' ').value(0).toLongLong();
    }
    return tasks.isEmpty() ? processorSecondsFromStat(pid) : double(nanoseconds) / 1e9;
}

double loadAverage()
{
    double load = -1;
    return ::getloadavg(&load, 1) == 1 ? load : -1;
}

// The processor time of some processes over a stretch, as percentages of one core.
class CpuStretch {
public:
    explicit CpuStretch(const QList<qint64> &pids) : m_pids(pids)
    {
        ::clock_gettime(CLOCK_MONOTONIC, &m_start);
        for (const qint64 pid : pids)
            m_seconds << processorSeconds(pid);
    }
    // Percent of one core for each process since the start.
    QList<double> percents() const
    {
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        const double elapsed =
            double(now.tv_sec - m_start.tv_sec) + double(now.tv_nsec - m_start.tv_nsec) / 1e9;
        QList<double> result;
        for (qsizetype i = 0; i < m_pids.size(); ++i)
            result << 100.0 * (processorSeconds(m_pids.at(i)) - m_seconds.at(i)) / elapsed;
        return result;
    }

private:
    QList<qint64> m_pids;
    QList<double> m_seconds;
    timespec m_start{};
};

// The agent's user: the program's own, or nobody through setpriv.
struct RunAs {
    QString label; // how the lines name this agent
    QString user;
    bool other = false;

    QStringList command(const QString &program, const QStringList &args) const
    {
        if (!other)
            return QStringList{program} + args;
        return QStringList{QStringLiteral("/usr/bin/setpriv"),
                           QStringLiteral("--reuid=%1").arg(kNobody),
                           QStringLiteral("--regid=%1").arg(kNobody),
                           QStringLiteral("--clear-groups"),
                           QStringLiteral("--"),
                           program} +
               args;
    }
};

bool start(zuno::platform::ChildProcess &child, const QStringList &command)
{
    zuno::platform::ChildProcess::Options options;
    // Their errors show on ours.
    options.stdio = zuno::platform::ChildProcess::Stdio::DevNull;
    QString why;
    if (!child.start(command.first(), command.mid(1), options, &why)) {
        std::fprintf(stderr, "cannot start %s: %s\n", qPrintable(command.first()), qPrintable(why));
        return false;
    }
    return true;
}

void stop(zuno::platform::ChildProcess &child)
{
    if (child.pid() > 0 && !child.hasExited()) {
        child.terminate();
        child.waitForExit();
    }
}

// One agent measured from its start to the end of the churn; false when a part could not run.
bool measure(const RunAs &as, zuno::testing::FakeManagementDaemon &daemon)
{
    zuno::platform::ChildProcess agent;
    zuno::platform::ChildProcess bare;
    // Both end with the measurement, whichever way it ends.
    const std::shared_ptr<void> ending(nullptr, [&](void *) {
        stop(agent);
        stop(bare);
    });
    if (!start(agent, as.command(QStringLiteral(ZUNO_AGENT), {})) ||
        !start(bare, as.command(QCoreApplication::applicationFilePath(), {"--baseline"})))
        return false;
    if (!daemon.waitForPost(
            [&](const auto &post) {
                return post.name == "com.zunosoftware.zuno.agentStart" &&
                       post.userInfo.value("Username").toString() == as.user;
            },
            std::chrono::seconds(60))) {
        std::fprintf(stderr, "the %s never reported its start\n", qPrintable(as.label));
        return false;
    }
    turnEventLoopFor(5000);
    const double agentRss = residentMegabytes(agent.pid());
    const double bareRss = residentMegabytes(bare.pid());
    std::printf("%s idle resident, agent - bare Qt program (goal <= 2 MB) %.1f MB (agent %.1f MB, bare %.1f "
                "MB)\n",
                qPrintable(as.label), agentRss - bareRss, agentRss, bareRss);
    std::printf("%s resident above the bare Qt program, KB by mapping: %s\n", qPrintable(as.label),
                qPrintable(residentExcess(agent.pid(), bare.pid())));
    std::fflush(stdout);

    const CpuStretch rest({agent.pid(), bare.pid()});
    turnEventLoopFor(kRestSeconds * 1000);
    const QList<double> restCpu = rest.percents();
    std::printf(
        "%s idle CPU over %d s, %% of one core (goal <= 0.5) %.2f (bare Qt program %.2f %%, load %.1f)\n",
        qPrintable(as.label), kRestSeconds, restCpu.at(0), restCpu.at(1), loadAverage());
    std::fflush(stdout);

    // The churn, with the bare listener beside the agent when the connector can be had.
    std::unique_ptr<zuno::testing::ChildLines> listening;
    if (::geteuid() == 0) {
        listening = std::make_unique<zuno::testing::ChildLines>(QCoreApplication::applicationFilePath(),
                                                                QStringList{"--listener"});
        if (listening->nextLine(std::chrono::seconds(10)).trimmed() != QLatin1String("listening")) {
            std::fprintf(stderr, "the bare listener did not start: %s\n",
                         listening->standardError().constData());
            return false;
        }
    }
    const QStringList churnCommand =
        as.command(QCoreApplication::applicationFilePath(),
                   {"--churn", QString::number(kChurnSeconds), QString::number(kChurnRate)});
    QList<qint64> measured{agent.pid()};
    if (listening)
        measured << listening->pid();
    const CpuStretch stretch(measured);
    const double loadBefore = loadAverage();
    zuno::testing::ChildLines churning(churnCommand.first(), churnCommand.mid(1));
    const QString started = churning.nextLine(std::chrono::seconds(kChurnSeconds + 60)).trimmed();
    // The agent's last batch is read meanwhile.
    turnEventLoopFor(500);
    const QList<double> churnCpu = stretch.percents();
    const double load = std::max(loadBefore, loadAverage());
    if (started.isEmpty()) {
        std::fprintf(stderr, "the churn did not end: %s\n", churning.standardError().constData());
        return false;
    }
    if (listening) {
        std::printf("%s under churn, agent / bare listener CPU (goal <= 2.0) %.2f (agent %.2f %%, listener "
                    "%.2f %% of one core; %s processes in %d s, load %.1f)\n",
                    qPrintable(as.label), churnCpu.at(0) / churnCpu.at(1), churnCpu.at(0), churnCpu.at(1),
                    qPrintable(started), kChurnSeconds, load);
    }
    std::printf("%s under churn, %% of one core (goal <= 1.0) %.2f (%s processes in %d s, load %.1f)\n",
                qPrintable(as.label), churnCpu.at(0), qPrintable(started), kChurnSeconds, load);
    std::fflush(stdout);
    return true;
}

// Lets nobody reach a folder (and so what lies in it, by its own modes).
void openFolder(const QString &folder)
{
    QFile::setPermissions(folder,
                          QFile::permissions(folder) | QFileDevice::ReadOther | QFileDevice::ExeOther);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && QByteArray(argv[1]) == "--baseline")
        return baseline(argc, argv);
    if (argc > 1 && QByteArray(argv[1]) == "--listener")
        return listener();
    if (argc > 3 && QByteArray(argv[1]) == "--churn")
        return churn(std::max(1, std::atoi(argv[2])), std::max(1, std::atoi(argv[3])));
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

    const bool asRoot = ::geteuid() == 0;
    if (!measure({asRoot ? QStringLiteral("root agent (process connector)")
                         : QStringLiteral("agent (/proc poller)"),
                  zuno::platform::currentUserName(), false},
                 daemon))
        return 1;
    if (!asRoot)
        return 0;

    // nobody's agent, in a session of its own, polling /proc.
    for (const QString &address : {systemBus.address(), sessionBus.address()})
        openFolder(
            QFileInfo(address.section(QLatin1String("path="), 1).section(QLatin1Char(','), 0, 0)).path());
    openFolder(root.path());
    const QString runtime = root.makePrivateFolder("run-nobody");
    if (::chown(QFile::encodeName(runtime).constData(), kNobody, kNobody) != 0) {
        std::fprintf(stderr, "cannot hand %s to nobody\n", qPrintable(runtime));
        return 1;
    }
    environment.set("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    environment.set("XDG_SESSION_ID", "benchnobody");
    login1.setActive("bench", false);
    login1.addSession("benchnobody", "seat0", kNobody, "nobody", true);
    return measure({QStringLiteral("user agent (/proc poller)"), QStringLiteral("nobody"), true}, daemon) ? 0
                                                                                                          : 1;
}
