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
#include <grp.h>
#include <pthread.h>
#include <pwd.h>
#include <sched.h>
#include <sys/auxv.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/wait.h>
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
    // Interval timers outlive the exec: the starter's alarm would end the program later.
    const itimerval off{};
    for (const int timer : {ITIMER_REAL, ITIMER_VIRTUAL, ITIMER_PROF})
        ::setitimer(timer, &off, nullptr);
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    for (int signal = 1; signal < NSIG; ++signal) {
        if (signal == SIGKILL || signal == SIGSTOP)
            continue;
        // Ignoring a signal discards what is pending of it: a signal the starter blocked and sent
        // (a stop signal above all) would otherwise arrive as soon as the mask is emptied below.
        action.sa_handler = SIG_IGN;
        // The C library's own signals refuse this, and keep what the library set.
        if (::sigaction(signal, &action, nullptr) != 0)
            continue;
        if (signal != SIGPIPE) {
            action.sa_handler = SIG_DFL;
            ::sigaction(signal, &action, nullptr);
        }
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Root's supplementary groups and group, in place of the starter's, so that nothing the program
// makes or opens goes by its user's groups (a file made before the program's own setgid(0) was
// root's with its user's group).
void takeRootsGroups(QStringList &failed)
{
    if (::geteuid() != 0)
        return;
    // Root's as the group database has them (as root's login gets them); root's group alone
    // where root has no entry.
    std::vector<gid_t> groups(1, 0);
    passwd account{};
    passwd *found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(0, &account, buffer.data(), buffer.size(), &found) == 0 && found) {
        std::vector<gid_t> listed(64);
        int count = int(listed.size());
        // A short list answers -1 with the count it needs.
        if (::getgrouplist(found->pw_name, 0, listed.data(), &count) < 0) {
            listed.resize(size_t(count));
            if (::getgrouplist(found->pw_name, 0, listed.data(), &count) < 0)
                count = 0;
        }
        if (count > 0)
            groups.assign(listed.begin(), listed.begin() + count);
    }
    if (::setgroups(groups.size(), groups.data()) != 0)
        failed << QStringLiteral("the groups: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    if (::setgid(0) != 0)
        failed << QStringLiteral("the group: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
}

// The process the shell knows as its job: it waits for the program, which goes on in its child,
// and ends as the program ended (its status, or its signal, which is how a shell tells a job that
// was killed). It keeps nothing of the program's rights: from here it is its user's own process,
// which the terminal's ^C, ^Z, ^\ and hang-up may end or stop without touching the program.
[[noreturn]] void waitForTheProgram(pid_t program)
{
    const gid_t group = ::getgid();
    const uid_t user = ::getuid();
    if (::setresgid(group, group, group) != 0 || ::setresuid(user, user, user) != 0)
        ::_exit(126);
    int status = 0;
    pid_t ended = -1;
    do
        ended = ::waitpid(program, &status, 0);
    while (ended < 0 && errno == EINTR);
    if (ended < 0)
        ::_exit(1);
    if (WIFSIGNALED(status)) {
        // The program's own core, if it left one, is all there is to it.
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        const int signal = WTERMSIG(status);
        ::signal(signal, SIG_DFL);
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, signal);
        ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
        ::raise(signal);
        ::_exit(128 + signal);
    }
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
}

void leaveTerminal(QStringList &failed)
{
    // A new session has no controlling terminal.
    if (::setsid() >= 0)
        return;
    // A process group leader that leads no session is a job of an interactive shell: it stays in
    // the terminal's foreground group, which ^Z stops and ^C or ^\ end. Its child is no group's
    // leader: it leaves for a session of its own and carries on as the program.
    if (::getsid(0) != ::getpid()) {
        const pid_t child = ::fork();
        if (child > 0)
            waitForTheProgram(child);
        if (child < 0 || ::setsid() < 0)
            failed << QStringLiteral("the terminal: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    // A session's leader keeps its session and only gives up the terminal.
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
    if (::chdir("/") != 0)
        failed << QStringLiteral("the working folder: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    resetDescriptors(failed);
    ::umask(022);
    // After the rest, which the process a job leaves behind keeps as well; before the groups,
    // which it does not take.
    leaveTerminal(failed);
    takeRootsGroups(failed);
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
