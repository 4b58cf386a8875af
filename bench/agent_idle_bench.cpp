// What the per-user agent costs at rest and while the machine starts processes: the built
// zunoAgent on two private buses with the management daemon's stand-in in-process, a fake login
// manager holding an active seat0 session of the agent's user, and a private X server when Xvfb
// is there. Measured once the daemon has the agent's "agentStart" and 5 s more: the resident
// set, then the processor time over 60 s at rest, then (the root agent) what a program start
// costs while the agent follows the kernel's exec events, then the processor time over 30 s of
// churn (1,000 short processes a second, half started as the agent's user and half as nobody).
//
// Baselines, measured in the same run: this program re-run as a bare Qt program that connects to
// both buses and turns a one-second timer (resident set, rest); program starts (posix_spawn and
// waitpid of /bin/true, 1,000 one after another from one processor) timed in turns, 15 times, with
// the agent's session in the background (the agent follows nothing then, as if it did not run)
// and in front, medians; and,
// beside the root agent under churn, this program re-run as a bare reader of the same exec events
// (files named by handle, a pidfd each) that reads each and closes its pidfd (the kernel's own
// cost of telling a start).
//
// As root it measures the agent as root first: it follows every program start on this machine
// (every file system programs run from is marked, as an installed root agent marks them) and
// looks at its user's (root's) starts; the starts are timed as root, the agent's user, and as
// nobody, whose starts it lets go at once. Then the agent as nobody (the /proc poller). As another
// user, only that user's agent (the poller). What nobody runs of the build is a copy in a folder
// of its own (the test kit's ProgramsForOtherUsers): no folder above the build is opened.
//
//   agent_idle_bench                       the measurement (about 7 minutes as root)
//   agent_idle_bench --baseline            the bare Qt program (runs until ended)
//   agent_idle_bench --reader              the bare reader (runs until ended)
//   agent_idle_bench --starts COUNT        COUNT starts one after another; prints microseconds each
//   agent_idle_bench --churn SECONDS RATE  RATE short processes a second for SECONDS

#include "platform/Buses.h"
#include "platform/ChildProcess.h"
#include "platform/MemoryUsage.h"
#include "platform/UserDatabase.h"
#include "platform/linux/ExecEvents.h"
#include "testing/ChildLines.h"
#include "testing/FakeLogin1.h"
#include "testing/PrivateBus.h"
#include "testing/PrivateXServer.h"
#include "testing/ProcessState.h"
#include "testing/ScopedEnvironment.h"
#include "testing/TempRoot.h"
#include "testing/Unprivileged.h"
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
#include <memory>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sys/fanotify.h>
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
constexpr int kStartsPerRun = 1000;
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

// COUNT starts of /bin/true, each waited for before the next, from the last processor alone (one
// processor steadies a virtual machine's timings); prints the mean in microseconds.
int starts(int count)
{
    cpu_set_t last;
    CPU_ZERO(&last);
    CPU_SET(std::max(0L, ::sysconf(_SC_NPROCESSORS_ONLN) - 1), &last);
    ::sched_setaffinity(0, sizeof(last), &last);
    char program[] = "/bin/true";
    char *const args[] = {program, nullptr};
    timespec begin{};
    ::clock_gettime(CLOCK_MONOTONIC, &begin);
    for (int i = 0; i < count; ++i) {
        pid_t pid = 0;
        if (::posix_spawn(&pid, program, nullptr, nullptr, args, environ) != 0 ||
            ::waitpid(pid, nullptr, 0) != pid)
            return 1;
    }
    timespec end{};
    ::clock_gettime(CLOCK_MONOTONIC, &end);
    const double seconds = double(end.tv_sec - begin.tv_sec) + double(end.tv_nsec - begin.tv_nsec) / 1e9;
    std::printf("%.1f\n", seconds * 1e6 / count);
    return 0;
}

// The least a reader of program starts does: reads every exec event of the root file system as
// the agent's group has them (the file named by its handle and its folder's, with the process's
// pidfd; its own loader left out, as the agent leaves it out) and closes each pidfd, until ended.
int reader()
{
    const int group =
        ::fanotify_init(FAN_CLASS_NOTIF | FAN_CLOEXEC | FAN_REPORT_PIDFD | FAN_REPORT_DFID_NAME_TARGET,
                        O_RDONLY | O_LARGEFILE | O_CLOEXEC);
    if (group < 0 ||
        ::fanotify_mark(group, FAN_MARK_ADD | FAN_MARK_FILESYSTEM, FAN_OPEN_EXEC, AT_FDCWD, "/") != 0) {
        std::fprintf(stderr, "cannot read exec events: %s\n", std::strerror(errno));
        return 1;
    }
    zuno::platform::ignoreOwnLoader(group);
    std::printf("reading\n");
    std::fflush(stdout);
    alignas(fanotify_event_metadata) char events[8192];
    for (;;) {
        pollfd ready{group, POLLIN, 0};
        if (::poll(&ready, 1, -1) <= 0)
            continue;
        const ssize_t length = ::read(group, events, sizeof(events));
        // Events of a group that names files by handle are aligned to 4 bytes only: their fields
        // are copied out rather than read in place.
        fanotify_event_metadata event;
        for (ssize_t start = 0; length - start >= ssize_t(FAN_EVENT_METADATA_LEN); start += event.event_len) {
            std::memcpy(&event, events + start, sizeof(event));
            if (event.event_len < FAN_EVENT_METADATA_LEN || ssize_t(event.event_len) > length - start)
                break;
            const char *base = events + start;
            for (size_t at = event.metadata_len;
                 at + sizeof(fanotify_event_info_header) <= event.event_len;) {
                fanotify_event_info_header header;
                std::memcpy(&header, base + at, sizeof(header));
                if (header.len == 0)
                    break;
                if (header.info_type == FAN_EVENT_INFO_TYPE_PIDFD &&
                    header.len >= sizeof(fanotify_event_info_pidfd)) {
                    fanotify_event_info_pidfd info;
                    std::memcpy(&info, base + at, sizeof(info));
                    if (info.pidfd >= 0)
                        ::close(info.pidfd);
                }
                at += header.len;
            }
        }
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

// The copies of the build's programs that nobody runs, while the measurement runs.
const zuno::testing::ProgramsForOtherUsers *g_copies = nullptr;

// The agent's user: the program's own, or nobody through setpriv (running the copy of program).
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
                           g_copies->path(program)} +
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

// The time of one start as as's starts run now, over kStartsPerRun starts, in microseconds; -1
// when the run failed.
double timeStarts(const RunAs &as)
{
    const QStringList command =
        as.command(QCoreApplication::applicationFilePath(), {"--starts", QString::number(kStartsPerRun)});
    zuno::testing::ChildLines timing(command.first(), command.mid(1));
    bool ok = false;
    const double micros = timing.nextLine(std::chrono::seconds(120)).trimmed().toDouble(&ok);
    if (!ok) {
        std::fprintf(stderr, "the starts of %s did not run: %s\n", qPrintable(as.user),
                     timing.standardError().constData());
        return -1;
    }
    return micros;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// Whether the process pid follows program starts now: a fanotify group of its marks a file
// system or a mount (a file's mark is the loader's ignore mark).
bool followsStarts(qint64 pid)
{
    const QStringList marks = zuno::testing::fanotifyMarks(pid);
    return std::any_of(marks.cbegin(), marks.cend(),
                       [](const QString &mark) { return !mark.startsWith(QLatin1String("ino:")); });
}

// Program starts of each starter timed in turns, kRounds times: with the agent's user in the
// background (the agent follows nothing then: starts as without an agent), and at the console
// (the agent follows every start); the median of each, by user, into without and with.
bool timeStartsInTurns(qint64 agent, zuno::testing::FakeLogin1 &login1, const QString &session,
                       const QList<RunAs> &starters, QMap<QString, double> &without,
                       QMap<QString, double> &with)
{
    constexpr int kRounds = 15;
    QMap<QString, QList<double>> times[2];
    for (int round = 0; round < kRounds; ++round) {
        for (const bool following : {false, true}) {
            login1.setActive(session, following);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (followsStarts(agent) != following) {
                if (std::chrono::steady_clock::now() > deadline) {
                    std::fprintf(stderr, "the agent did not %s following starts\n",
                                 following ? "start" : "stop");
                    return false;
                }
                turnEventLoopFor(50);
            }
            for (const RunAs &starter : starters) {
                const double micros = timeStarts(starter);
                if (micros < 0)
                    return false;
                times[following][starter.user] << micros;
            }
        }
    }
    for (const RunAs &starter : starters) {
        without[starter.user] = median(times[false].value(starter.user));
        with[starter.user] = median(times[true].value(starter.user));
    }
    return true;
}

// One agent measured from its start to the end of the churn; false when a part could not run.
// starters: whose program starts are timed, in turns with the agent's session (session, of
// login1) in the background and in front.
bool measure(const RunAs &as, zuno::testing::FakeManagementDaemon &daemon, zuno::testing::FakeLogin1 &login1,
             const QString &session, const QList<RunAs> &starters)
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

    QMap<QString, double> without;
    QMap<QString, double> with;
    if (!starters.isEmpty() && !timeStartsInTurns(agent.pid(), login1, session, starters, without, with))
        return false;
    for (const RunAs &starter : starters) {
        std::printf(
            "%s following starts, a program start of %s%s / not following (goal <= 1.03 quiet, <= 1.1 "
            "beside a build) %.3f (%.1f us against %.1f us; load %.1f)\n",
            qPrintable(as.label), qPrintable(starter.user),
            starter.user == as.user ? " (the agent's user)" : "",
            with.value(starter.user) / without.value(starter.user), with.value(starter.user),
            without.value(starter.user), loadAverage());
    }
    std::fflush(stdout);

    // The churn, half as the agent's user and half as nobody (as root), with the bare reader
    // beside the agent when it follows exec events.
    const bool reading = !as.other && ::geteuid() == 0;
    std::unique_ptr<zuno::testing::ChildLines> reader;
    if (reading) {
        reader = std::make_unique<zuno::testing::ChildLines>(QCoreApplication::applicationFilePath(),
                                                             QStringList{"--reader"});
        if (reader->nextLine(std::chrono::seconds(10)).trimmed() != QLatin1String("reading")) {
            std::fprintf(stderr, "the bare reader did not start: %s\n", reader->standardError().constData());
            return false;
        }
    }
    QList<RunAs> churners{as};
    if (reading)
        churners << RunAs{QString(), QStringLiteral("nobody"), true};
    QList<qint64> measured{agent.pid()};
    if (reader)
        measured << reader->pid();
    const CpuStretch stretch(measured);
    const double loadBefore = loadAverage();
    std::vector<std::unique_ptr<zuno::testing::ChildLines>> churning;
    for (const RunAs &churner : churners) {
        const QStringList command = churner.command(
            QCoreApplication::applicationFilePath(),
            {"--churn", QString::number(kChurnSeconds), QString::number(kChurnRate / churners.size())});
        churning.push_back(std::make_unique<zuno::testing::ChildLines>(command.first(), command.mid(1)));
    }
    qint64 started = 0;
    for (const auto &churn : churning) {
        bool ok = false;
        started += churn->nextLine(std::chrono::seconds(kChurnSeconds + 60)).trimmed().toLongLong(&ok);
        if (!ok) {
            std::fprintf(stderr, "the churn did not end: %s\n", churn->standardError().constData());
            return false;
        }
    }
    // The agent's last batch is read meanwhile.
    turnEventLoopFor(500);
    const QList<double> churnCpu = stretch.percents();
    const double load = std::max(loadBefore, loadAverage());
    std::printf("%s under churn, %% of one core %.2f (%lld processes in %d s, %s, load %.1f)\n",
                qPrintable(as.label), churnCpu.at(0), started, kChurnSeconds,
                reading ? "half of them nobody's" : "all the agent's user's", load);
    if (reader) {
        std::printf("%s under churn, agent / a bare reader of the same exec events (goal <= 1.5) %.2f (bare "
                    "reader %.2f %% of one core)\n",
                    qPrintable(as.label), churnCpu.at(0) / churnCpu.at(1), churnCpu.at(1));
    }
    std::fflush(stdout);
    return true;
}

// Lets nobody reach a folder of the measurement's own (and so what lies in it, by its own modes).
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
    if (argc > 1 && QByteArray(argv[1]) == "--reader")
        return reader();
    if (argc > 2 && QByteArray(argv[1]) == "--starts")
        return starts(std::max(1, std::atoi(argv[2])));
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
    const RunAs self{QString(), zuno::platform::currentUserName(), false};
    const RunAs nobody{QString(), QStringLiteral("nobody"), true};
    // Program starts are timed as root, the agent's user, and as nobody, whose starts the root
    // agent lets go at once; nobody runs copies of this program, the agent and sw_vers.
    const zuno::testing::ProgramsForOtherUsers copies(
        {QCoreApplication::applicationFilePath(), QStringLiteral(ZUNO_AGENT), QStringLiteral(ZUNO_SW_VERS)});
    if (asRoot && !copies.failure().isEmpty()) {
        std::fprintf(stderr, "nobody cannot run the build's programs: %s\n", qPrintable(copies.failure()));
        return 1;
    }
    g_copies = &copies;
    if (asRoot) {
        // The copies' libraries, and the copy of sw_vers for nobody's agent.
        for (const QString &entry : copies.environment()) {
            if (entry.startsWith(QLatin1String("LD_LIBRARY_PATH=")))
                environment.set("LD_LIBRARY_PATH", QFile::encodeName(entry.section(QLatin1Char('='), 1)));
        }
        QFile::remove(libexec + "sw_vers");
        QFile::link(copies.path(QStringLiteral(ZUNO_SW_VERS)), libexec + "sw_vers");
    }
    const QString label =
        asRoot ? QStringLiteral("root agent (kernel's exec events)") : QStringLiteral("agent (/proc poller)");
    if (!measure({label, self.user, false}, daemon, login1, QStringLiteral("bench"),
                 asRoot ? QList<RunAs>{self, nobody} : QList<RunAs>{}))
        return 1;
    if (asRoot) {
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
        if (!measure({QStringLiteral("user agent (/proc poller)"), QStringLiteral("nobody"), true}, daemon,
                     login1, QStringLiteral("benchnobody"), {}))
            return 1;
    }
    return 0;
}
