#include "platform/ChildProcess.h"

#include "platform/LowLevelIO.h"
#include "platform/ProcessRights.h"
#include "platform/linux/ArgumentVector.h"
#include "platform/linux/ErrnoText.h"
#include "platform/linux/HeldProcesses.h"

#include <QFile>
#include <QThread>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#ifndef P_PIDFD
#define P_PIDFD 3
#endif

extern char **environ;

namespace zuno::platform {

namespace {

constexpr int kProcessPollMs = 100;

// Reaps the children whose objects went while they still ran: one thread for the process,
// waiting on the pidfds of all of them at once. It lives until the process ends.
class Reaper {
public:
    static Reaper &instance()
    {
        static Reaper *reaper = new Reaper;
        return *reaper;
    }

    void adopt(int pidfd, std::shared_ptr<void> keepUntilExit)
    {
        {
            std::lock_guard lock(m_mutex);
            m_children.push_back({pidfd, std::move(keepUntilExit)});
        }
        const uint64_t one = 1;
        while (::write(m_wake.get(), &one, sizeof one) < 0 && errno == EINTR) {
        }
    }

private:
    struct Child {
        int pidfd;
        std::shared_ptr<void> keepUntilExit;
    };

    Reaper()
    {
        // A process forked while the reaper held its lock must not inherit it taken.
        pthread_atfork([] { instance().m_mutex.lock(); }, [] { instance().m_mutex.unlock(); },
                       [] { instance().m_mutex.unlock(); });
        m_thread = std::thread([this] { run(); });
    }

    [[noreturn]] void run()
    {
        for (;;) {
            std::vector<pollfd> fds{{m_wake.get(), POLLIN, 0}};
            {
                std::lock_guard lock(m_mutex);
                for (const Child &child : m_children)
                    fds.push_back({child.pidfd, POLLIN, 0});
            }
            if (::poll(fds.data(), nfds_t(fds.size()), -1) <= 0)
                continue;
            uint64_t count = 0;
            if (fds[0].revents)
                (void)!::read(m_wake.get(), &count, sizeof count);
            for (size_t i = 1; i < fds.size(); ++i) {
                if (fds[i].revents)
                    reap(fds[i].fd);
            }
        }
    }

    void reap(int pidfd)
    {
        siginfo_t info{};
        if (::waitid(idtype_t(P_PIDFD), id_t(pidfd), &info, WEXITED | WNOHANG) == 0 && info.si_pid == 0)
            return; // not ended after all
        std::shared_ptr<void> released;
        std::lock_guard lock(m_mutex);
        for (auto it = m_children.begin(); it != m_children.end(); ++it) {
            if (it->pidfd != pidfd)
                continue;
            released = std::move(it->keepUntilExit);
            ::close(pidfd);
            m_children.erase(it);
            return;
        }
    }

    std::mutex m_mutex;
    std::vector<Child> m_children;
    UniqueDescriptor m_wake{::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)};
    // Never joined: the reaper is never destroyed, and its thread ends with the process.
    std::thread m_thread;
};

// Every signal back to its default handling, as a new program expects.
void resetSignals(posix_spawnattr_t &attributes)
{
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
}

// The child's environment: the one given, ours, or the clean one, with the extra entries on top.
QStringList environmentFor(const ChildProcess::Options &options)
{
    QStringList entries = options.environment;
    if (entries.isEmpty() && (options.cleanEnvironment || runningElevated()))
        entries = cleanEnvironment();
    if (entries.isEmpty()) {
        for (char **each = environ; each && *each; ++each)
            entries.append(QString::fromLocal8Bit(*each));
    }
    for (const QString &extra : options.extraEnvironment) {
        const QString name = extra.left(extra.indexOf(QLatin1Char('=')) + 1);
        entries.removeIf([&](const QString &entry) { return entry.startsWith(name); });
        entries.append(extra);
    }
    return entries;
}

bool needsOwnEnvironment(const ChildProcess::Options &options)
{
    return options.cleanEnvironment || !options.extraEnvironment.isEmpty() ||
           !options.environment.isEmpty() || runningElevated();
}

// The descriptors of one start: the child's ends and ours.
struct StreamSet {
    UniqueDescriptor childIn, childOut, childErr;
    UniqueDescriptor ourIn, ourOut, ourErr;

    bool make(ChildProcess::Stdio stdio)
    {
        int pair[2] = {-1, -1};
        switch (stdio) {
        case ChildProcess::Stdio::Pipes:
            return makePipe(childIn, ourIn) && makePipe(ourOut, childOut) && makePipe(ourErr, childErr);
        case ChildProcess::Stdio::SocketPair:
            if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
                return false;
            ourIn.reset(pair[0]);
            childIn.reset(pair[1]);
            return true;
        case ChildProcess::Stdio::DevNull:
            childIn.reset(::open("/dev/null", O_RDWR | O_CLOEXEC));
            return childIn.isOpen();
        case ChildProcess::Stdio::Null:
            childIn.reset(::open("/dev/null", O_RDWR | O_CLOEXEC));
            childErr.reset(::open("/dev/null", O_WRONLY | O_CLOEXEC));
            return childIn.isOpen() && childErr.isOpen();
        case ChildProcess::Stdio::Inherit:
            return true;
        }
        return false;
    }

    static bool makePipe(UniqueDescriptor &readEnd, UniqueDescriptor &writeEnd)
    {
        int fds[2] = {-1, -1};
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return false;
        readEnd.reset(fds[0]);
        writeEnd.reset(fds[1]);
        return true;
    }

    void addTo(posix_spawn_file_actions_t &actions) const
    {
        if (!childIn.isOpen())
            return; // inherited as they are
        // stdin and stdout are one descriptor for a socket or /dev/null.
        const int out = childOut.isOpen() ? childOut.get() : childIn.get();
        posix_spawn_file_actions_adddup2(&actions, childIn.get(), STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
        if (childErr.isOpen())
            posix_spawn_file_actions_adddup2(&actions, childErr.get(), STDERR_FILENO);
    }
};

} // namespace

struct ChildProcess::Private {
    StreamPump streams;
    UniqueDescriptor stream; // our end of Stdio::SocketPair until taken
    // Guards the pidfd against terminate() from another thread while the child is reaped.
    mutable std::mutex mutex;
    std::atomic<pid_t> pid{0};
    int pidfd = -1;
    bool reaped = false;
    bool processGroup = false;
    std::atomic<bool> terminateRequested{false};
    int exitCode = -1;
    bool signalled = false;
    std::shared_ptr<void> keepUntilExit;

    // Signals the child, and its group with Options::processGroup; the caller holds the mutex
    // and knows the child is not reaped.
    void signal(int number)
    {
        signalThroughHandle(pidfd, number);
        // The leader is not reaped yet, so the group's id is still its own.
        if (processGroup)
            ::kill(-pid.load(), number);
    }

    // Signals the child while it is not reaped; takes the mutex.
    void signalUnlessReaped(int number)
    {
        std::lock_guard lock(mutex);
        if (pidfd >= 0 && !reaped)
            signal(number);
    }
};

ChildProcess::ChildProcess() : d(std::make_unique<Private>()) {}

ChildProcess::~ChildProcess()
{
    int running = -1;
    std::shared_ptr<void> keepUntilExit;
    {
        std::lock_guard lock(d->mutex);
        if (d->pidfd >= 0 && !d->reaped) {
            running = d->pidfd;
            keepUntilExit = std::move(d->keepUntilExit);
        } else if (d->pidfd >= 0) {
            ::close(d->pidfd);
        }
    }
    // Handed over after the lock: the reaper's lock never comes under a child's.
    if (running >= 0)
        Reaper::instance().adopt(running, std::move(keepUntilExit));
}

bool ChildProcess::start(const QString &program, const QStringList &args, const QString &workingDirectory,
                         QString *errorText)
{
    Options options;
    options.workingDirectory = workingDirectory;
    return start(program, args, options, errorText);
}

bool ChildProcess::start(const QString &program, const QStringList &args, const Options &options,
                         QString *errorText)
{
    const auto fail = [errorText](int number) {
        if (errorText)
            *errorText = errnoText(number);
        return false;
    };
    StreamSet streams;
    if (!streams.make(options.stdio))
        return fail(errno);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    streams.addTo(actions);
    // Descriptors that the host left without close-on-exec stay with the host.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    const QByteArray directory = QFile::encodeName(options.workingDirectory);
    if (!options.workingDirectory.isEmpty())
        posix_spawn_file_actions_addchdir_np(&actions, directory.constData());

    // The child starts with no blocked signals and default handling of every signal,
    // whatever the thread that starts it did to its own.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    resetSignals(attributes);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (options.processGroup) {
        posix_spawnattr_setpgroup(&attributes, 0);
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    posix_spawnattr_setflags(&attributes, flags);

    const ArgumentVector argv(QStringList{program} + args);
    const bool ownEnvironment = needsOwnEnvironment(options);
    const ArgumentVector environment(ownEnvironment ? environmentFor(options) : QStringList());
    pid_t pid = 0;
    const int result = ::posix_spawn(&pid, argv.program(), &actions, &attributes, argv.data(),
                                     ownEnvironment ? environment.data() : environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (result != 0)
        return fail(result);

    // Taken before the child can be reaped, so the pidfd names this child and no other.
    const int pidfd = openProcessHandle(pid);
    if (pidfd < 0) {
        const int number = errno;
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        return fail(number);
    }
    for (int fd : {streams.ourOut.get(), streams.ourErr.get()}) {
        if (fd >= 0)
            ::fcntl(fd, F_SETPIPE_SZ, ChildProcess::kOutputPipeBytes); // a hint; the default size works too
    }
    if (options.stdio == Stdio::SocketPair)
        d->stream = std::move(streams.ourIn);
    else
        d->streams.adopt(streams.ourIn.release(), streams.ourOut.release(), streams.ourErr.release());
    std::lock_guard lock(d->mutex);
    d->pidfd = pidfd;
    d->processGroup = options.processGroup;
    d->keepUntilExit = options.keepUntilExit;
    d->pid = pid;
    return true;
}

qint64 ChildProcess::pid() const
{
    return d->pid.load();
}

int ChildProcess::takeStream()
{
    return d->stream.release();
}

bool ChildProcess::isOutputOpen(Channel channel) const
{
    return d->streams.isOutputOpen(channel);
}

void ChildProcess::closeOutput(Channel channel)
{
    d->streams.closeOutput(channel);
}

void ChildProcess::pump(int timeoutMs, const OutputHandler &handler)
{
    d->streams.pump(timeoutMs, handler);
}

void ChildProcess::pumpServingEvents(int timeoutMs, const OutputHandler &handler)
{
    d->streams.pumpServingEvents(timeoutMs, handler);
}

void ChildProcess::writeToStdin(const QByteArray &data)
{
    d->streams.writeToStdin(data);
}

void ChildProcess::closeStdinWhenWritten()
{
    d->streams.closeStdinWhenWritten();
}

void ChildProcess::setStdinErrorHandler(StdinErrorHandler handler)
{
    d->streams.setStdinErrorHandler(std::move(handler));
}

int ChildProcess::waitForExit()
{
    int pidfd = -1;
    {
        std::lock_guard lock(d->mutex);
        if (d->pidfd < 0 || d->reaped)
            return d->exitCode;
        pidfd = d->pidfd;
    }
    // Waits without reaping, so that terminate() can still reach the child meanwhile.
    siginfo_t info{};
    while (::waitid(idtype_t(P_PIDFD), id_t(pidfd), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    // What the child kept alive goes after the lock: its end may be anything (a folder's
    // removal, a call back into this object).
    std::shared_ptr<void> released;
    std::lock_guard lock(d->mutex);
    info = siginfo_t{};
    const bool ok = ::waitid(idtype_t(P_PIDFD), id_t(pidfd), &info, WEXITED) == 0;
    d->reaped = true;
    released = std::move(d->keepUntilExit);
    if (!ok)
        return d->exitCode;
    d->signalled = info.si_code == CLD_KILLED || info.si_code == CLD_DUMPED;
    d->exitCode = info.si_status;
    return d->exitCode;
}

bool ChildProcess::endedBySignal() const
{
    return d->signalled;
}

bool ChildProcess::hasExited() const
{
    std::lock_guard lock(d->mutex);
    if (d->reaped)
        return true;
    if (d->pidfd < 0)
        return false;
    pollfd entry{d->pidfd, POLLIN, 0};
    return ::poll(&entry, 1, 0) > 0;
}

void ChildProcess::terminate()
{
    {
        std::lock_guard lock(d->mutex);
        if (d->pidfd < 0 || d->reaped)
            return;
        d->terminateRequested = true;
        d->signal(SIGTERM);
    }
    d->streams.wake();
}

void ChildProcess::kill()
{
    d->signalUnlessReaped(SIGKILL);
}

void ChildProcess::suspend()
{
    d->signalUnlessReaped(SIGSTOP);
}

void ChildProcess::resume()
{
    d->signalUnlessReaped(SIGCONT);
}

bool ChildProcess::terminateRequested() const
{
    return d->terminateRequested.load();
}

bool ChildProcess::waitForProcessEnd(qint64 pid, int timeoutMs)
{
    return ProcessWatch(pid).waitForEnd(timeoutMs);
}

ChildProcess::ProcessWatch::ProcessWatch(qint64 pid) : m_pid(pid), m_handle(openProcessHandle(pid))
{
    // An id of 0 or below names no single process (kill() would reach a whole group).
    m_goneAtStart = pid <= 0 || (m_handle < 0 && errno == ESRCH);
}

ChildProcess::ProcessWatch::~ProcessWatch()
{
    closeDescriptor(m_handle);
}

bool ChildProcess::ProcessWatch::signal(int signalNumber)
{
    return signalThroughHandle(m_handle, signalNumber);
}

bool ChildProcess::ProcessWatch::waitForEnd(int timeoutMs)
{
    if (m_goneAtStart)
        return true;
    if (m_handle >= 0) {
        pollfd entry{m_handle, POLLIN, 0};
        int ready = 0;
        while ((ready = ::poll(&entry, 1, timeoutMs)) < 0 && errno == EINTR) {
        }
        return ready > 0;
    }
    // Without pidfds: ask for the process now and then.
    for (int waited = 0; timeoutMs < 0 || waited < timeoutMs; waited += kProcessPollMs) {
        if (::kill(pid_t(m_pid), 0) != 0 && errno == ESRCH)
            return true;
        QThread::msleep(kProcessPollMs);
    }
    return false;
}

QString ChildProcess::replaceCurrentProcess(const QString &program, const QStringList &args)
{
    const ArgumentVector argv(QStringList{program} + args);
    const bool clean = runningElevated();
    const ArgumentVector environment(clean ? cleanEnvironment() : QStringList());
    sigset_t none;
    sigemptyset(&none);
    pthread_sigmask(SIG_SETMASK, &none, nullptr);
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sig != SIGKILL && sig != SIGSTOP)
            ::signal(sig, SIG_DFL);
    }
    ::close_range(STDERR_FILENO + 1, ~0U, 0);
    ::execve(argv.program(), argv.data(), clean ? environment.data() : environ);
    return errnoText(errno);
}

} // namespace zuno::platform
