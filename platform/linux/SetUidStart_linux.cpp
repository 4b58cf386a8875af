#include "platform/SetUidStart.h"

#include "platform/ProcessRights.h"

#include <QByteArray>
#include <QList>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <pwd.h>
#include <sched.h>
#include <sys/auxv.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace zuno::platform {

namespace {

constexpr rlim_t kStackBytes = 8 * 1024 * 1024;

// What a starter may choose for a set-uid program and it keeps: names that choose no file and no
// code of its own, and that the C library or the program itself checks.
bool keptVariable(const QByteArray &name)
{
    return name == "LANG" || name.startsWith("LC_") || name == "TZ" || name == "XDG_SESSION_ID" ||
           name == "XDG_RUNTIME_DIR";
}

void resetScheduling(QStringList &failed)
{
    const sched_param normal{};
    if (::sched_setscheduler(0, SCHED_OTHER, &normal) != 0)
        failed
            << QStringLiteral("the scheduling policy: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    if (::setpriority(PRIO_PROCESS, 0, 0) != 0)
        failed << QStringLiteral("the nice value: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    // The class "none": the I/O priority follows the nice value.
    constexpr int kIoprioWhoProcess = 1;
    if (::syscall(SYS_ioprio_set, kIoprioWhoProcess, 0, 0) != 0)
        failed << QStringLiteral("the I/O priority: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    cpu_set_t every;
    CPU_ZERO(&every);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        CPU_SET(cpu, &every);
    // The kernel keeps the processors the process's cpuset allows of these.
    if (::sched_setaffinity(0, sizeof(every), &every) != 0)
        failed << QStringLiteral("the processors: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    ::prctl(PR_SET_TIMERSLACK, 0, 0, 0, 0);
}

// Where a hard limit may not be raised (a container that takes CAP_SYS_RESOURCE away), a limit
// goes as far as its hard limit allows; false when even that is refused or falls short of value.
bool raiseToHardLimit(int resource, rlim_t value)
{
    rlimit current{};
    if (::getrlimit(resource, &current) != 0)
        return false;
    const rlim_t wanted = std::min(value, current.rlim_max);
    current.rlim_cur = wanted;
    if (::setrlimit(resource, &current) != 0)
        return false;
    if (wanted < value)
        errno = EPERM;
    return wanted >= value;
}

void resetLimits(QStringList &failed)
{
    const struct {
        int resource;
        rlim_t value;
        const char *name;
    } limits[] = {
        {RLIMIT_NOFILE, kRootDescriptorLimit, "descriptors"},
        {RLIMIT_CORE, 0, "core files"},
        {RLIMIT_STACK, kStackBytes, "stack"},
        {RLIMIT_CPU, RLIM_INFINITY, "processor time"},
        {RLIMIT_FSIZE, RLIM_INFINITY, "file size"},
        {RLIMIT_DATA, RLIM_INFINITY, "data"},
        {RLIMIT_RSS, RLIM_INFINITY, "resident set"},
        {RLIMIT_NPROC, RLIM_INFINITY, "processes"},
        {RLIMIT_MEMLOCK, RLIM_INFINITY, "locked memory"},
        {RLIMIT_AS, RLIM_INFINITY, "address space"},
        {RLIMIT_LOCKS, RLIM_INFINITY, "file locks"},
        {RLIMIT_SIGPENDING, RLIM_INFINITY, "pending signals"},
        {RLIMIT_MSGQUEUE, RLIM_INFINITY, "message queues"},
        {RLIMIT_NICE, RLIM_INFINITY, "nice ceiling"},
        {RLIMIT_RTPRIO, RLIM_INFINITY, "real-time priority"},
        {RLIMIT_RTTIME, RLIM_INFINITY, "real-time slice"},
    };
    for (const auto &limit : limits) {
        // The stack's hard limit stays open, as the system's own is.
        const rlimit value{limit.value, limit.resource == RLIMIT_STACK ? RLIM_INFINITY : limit.value};
        if (::setrlimit(limit.resource, &value) != 0 && !raiseToHardLimit(limit.resource, limit.value)) {
            failed << QStringLiteral("the %1 limit: %2")
                          .arg(QLatin1String(limit.name), QString::fromLocal8Bit(std::strerror(errno)));
        }
    }
    // The C library took the size of new threads' stacks from the starter's limit.
    pthread_attr_t attributes;
    if (::pthread_attr_init(&attributes) == 0) {
        ::pthread_attr_setstacksize(&attributes, kStackBytes);
        ::pthread_setattr_default_np(&attributes);
        ::pthread_attr_destroy(&attributes);
    }
}

void resetSignals()
{
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    for (int signal = 1; signal < NSIG; ++signal) {
        if (signal == SIGKILL || signal == SIGSTOP)
            continue;
        action.sa_handler = signal == SIGPIPE ? SIG_IGN : SIG_DFL;
        // The C library's own signals refuse this, and keep what the library set.
        ::sigaction(signal, &action, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

void leaveTerminal()
{
    // A new session has no controlling terminal; a process group leader (a job of a shell)
    // cannot make one, and only gives up the terminal.
    if (::setsid() >= 0)
        return;
    const int terminal = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0)
        return;
    // A session's leader that gives up its terminal hangs up the terminal's foreground group,
    // which may be its own.
    struct sigaction ignore {};
    struct sigaction previous {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGHUP, &ignore, &previous);
    ::ioctl(terminal, TIOCNOTTY);
    ::sigaction(SIGHUP, &previous, nullptr);
    ::close(terminal);
}

void resetDescriptors(QStringList &failed)
{
    if (::syscall(SYS_close_range, 3u, ~0u, 0u) != 0)
        failed << QStringLiteral("the descriptors: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0)
            continue;
        const int null = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (null >= 0 && null != fd) {
            ::dup2(null, fd);
            ::close(null);
        }
    }
}

void resetEnvironment()
{
    QList<QByteArray> kept;
    for (char **each = environ; each && *each; ++each) {
        const QByteArray entry(*each);
        const qsizetype equals = entry.indexOf('=');
        if (equals > 0 && keptVariable(entry.left(equals)))
            kept << entry;
    }
    ::clearenv();
    for (const QByteArray &entry : std::as_const(kept)) {
        const qsizetype equals = entry.indexOf('=');
        ::setenv(entry.left(equals).constData(), entry.mid(equals + 1).constData(), 1);
    }
    ::setenv("PATH", kFixedSearchPath, 1);
    passwd account{};
    passwd *found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(::getuid(), &account, buffer.data(), buffer.size(), &found) == 0 && found) {
        ::setenv("HOME", found->pw_dir ? found->pw_dir : "/", 1);
        ::setenv("USER", found->pw_name, 1);
        ::setenv("LOGNAME", found->pw_name, 1);
    }
}

} // namespace

QStringList resetStartersState()
{
    QStringList failed;
    if (::getauxval(AT_SECURE) == 0)
        return failed;
    resetSignals();
    resetScheduling(failed);
    resetLimits(failed);
    leaveTerminal();
    if (::chdir("/") != 0)
        failed << QStringLiteral("the working folder: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    resetDescriptors(failed);
    ::umask(022);
    resetEnvironment();
    return failed;
}

bool raiseDescriptorLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return false;
    if (limit.rlim_cur >= kRootDescriptorLimit)
        return true;
    limit.rlim_cur = kRootDescriptorLimit;
    limit.rlim_max = std::max<rlim_t>(limit.rlim_max, kRootDescriptorLimit);
    return ::setrlimit(RLIMIT_NOFILE, &limit) == 0 || raiseToHardLimit(RLIMIT_NOFILE, kRootDescriptorLimit);
}

} // namespace zuno::platform
