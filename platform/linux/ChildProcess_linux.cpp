#include "platform/ChildProcess.h"
#include "platform/LowLevelIO.h"

#include "platform/linux/ArgumentVector.h"

#include <QFile>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace zuno::platform {

namespace {

constexpr size_t kReadSize = 256 * 1024;
// Larger output pipes let a fast writer run ahead between our reads.
constexpr int kOutputPipeSize = 1024 * 1024;

QString errnoText(int number)
{
    return QString::fromLocal8Bit(std::strerror(number));
}

// Writes without ever raising SIGPIPE in this process: the signal is blocked on this thread
// for the call, and one that the write left pending is taken before unblocking.
ssize_t writeWithoutSigpipe(int fd, const char *data, size_t size)
{
    sigset_t pipeSet;
    sigset_t previous;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSet, &previous);
    const ssize_t written = ::write(fd, data, size);
    const int savedErrno = errno;
    if (written < 0 && savedErrno == EPIPE) {
        const timespec zero{0, 0};
        while (sigtimedwait(&pipeSet, nullptr, &zero) == -1 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = savedErrno;
    return written;
}

} // namespace

struct ChildProcess::Private {
    std::atomic<pid_t> pid{0};
    std::atomic<bool> reaped{false};
    int exitCode = -1;
    bool signalled = false;
    int stdinFd = -1;
    int stdoutFd = -1;
    int stderrFd = -1;
    QByteArray pendingInput;
    std::vector<char> readBuffer = std::vector<char>(kReadSize);
    bool closeStdinWhenDrained = false;
    StdinErrorHandler stdinErrorHandler;

    int &fdFor(Channel channel) { return channel == Channel::Stdout ? stdoutFd : stderrFd; }

    void flushStdin()
    {
        while (stdinFd >= 0 && !pendingInput.isEmpty()) {
            const ssize_t written =
                writeWithoutSigpipe(stdinFd, pendingInput.constData(), pendingInput.size());
            if (written >= 0) {
                pendingInput.remove(0, written);
                continue;
            }
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN)
                return;
            const QString reason = errnoText(errno);
            pendingInput.clear();
            closeDescriptor(stdinFd);
            if (stdinErrorHandler)
                stdinErrorHandler(reason);
            return;
        }
        if (closeStdinWhenDrained)
            closeDescriptor(stdinFd);
    }

    void readOnce(Channel channel, const OutputHandler &handler)
    {
        int &fd = fdFor(channel);
        ssize_t got = -1;
        do {
            got = ::read(fd, readBuffer.data(), readBuffer.size());
        } while (got < 0 && errno == EINTR);
        if (got < 0 && errno == EAGAIN)
            return;
        if (got <= 0) { // end of file, or an error that ends the stream just the same
            closeDescriptor(fd);
            handler(channel, QByteArray());
            return;
        }
        handler(channel, QByteArray::fromRawData(readBuffer.data(), qsizetype(got)));
    }
};

ChildProcess::ChildProcess() : d(std::make_unique<Private>()) {}

ChildProcess::~ChildProcess()
{
    closeDescriptor(d->stdinFd);
    closeDescriptor(d->stdoutFd);
    closeDescriptor(d->stderrFd);
    const pid_t pid = d->pid.load();
    if (pid <= 0 || d->reaped.load())
        return;
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) != 0)
        return;
    std::thread([pid] {
        int ignored = 0;
        while (::waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

bool ChildProcess::start(const QString &program, const QStringList &args, const QString &workingDirectory,
                         QString *errorText)
{
    int in[2] = {-1, -1};
    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
        const int number = errno;
        for (int *fds : {in, out, err}) {
            closeDescriptor(fds[0]);
            closeDescriptor(fds[1]);
        }
        if (errorText)
            *errorText = errnoText(number);
        return false;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    const QByteArray directory = QFile::encodeName(workingDirectory);
    if (!workingDirectory.isEmpty())
        posix_spawn_file_actions_addchdir_np(&actions, directory.constData());

    // The child starts with no blocked signals and default handling of SIGPIPE, whatever
    // the host did to its own.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigset_t defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    const ArgumentVector argv(QStringList{program} + args);
    pid_t pid = 0;
    const int result = ::posix_spawn(&pid, argv.program(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    closeDescriptor(in[0]);
    closeDescriptor(out[1]);
    closeDescriptor(err[1]);
    if (result != 0) {
        closeDescriptor(in[1]);
        closeDescriptor(out[0]);
        closeDescriptor(err[0]);
        if (errorText)
            *errorText = errnoText(result);
        return false;
    }
    for (int fd : {in[1], out[0], err[0]})
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    for (int fd : {out[0], err[0]})
        ::fcntl(fd, F_SETPIPE_SZ, kOutputPipeSize); // a hint; the default size works too
    d->stdinFd = in[1];
    d->stdoutFd = out[0];
    d->stderrFd = err[0];
    d->pid = pid;
    return true;
}

qint64 ChildProcess::pid() const
{
    return d->pid.load();
}

bool ChildProcess::isOutputOpen(Channel channel) const
{
    return d->fdFor(channel) >= 0;
}

void ChildProcess::closeOutput(Channel channel)
{
    closeDescriptor(d->fdFor(channel));
}

void ChildProcess::pump(int timeoutMs, const OutputHandler &handler)
{
    enum class Role { Stdout, Stderr, Stdin };
    pollfd fds[3];
    Role roles[3];
    nfds_t count = 0;
    const auto watch = [&](int fd, short events, Role role) {
        if (fd < 0)
            return;
        fds[count] = pollfd{fd, events, 0};
        roles[count++] = role;
    };
    watch(d->stdoutFd, POLLIN, Role::Stdout);
    watch(d->stderrFd, POLLIN, Role::Stderr);
    if (!d->pendingInput.isEmpty())
        watch(d->stdinFd, POLLOUT, Role::Stdin);
    if (::poll(fds, count, timeoutMs) <= 0)
        return;
    // A handler may write to stdin or close a stream, so each descriptor is checked again
    // before it is used.
    for (nfds_t i = 0; i < count; ++i) {
        if (fds[i].revents == 0)
            continue;
        if (roles[i] == Role::Stdin) {
            d->flushStdin();
            continue;
        }
        const Channel channel = roles[i] == Role::Stdout ? Channel::Stdout : Channel::Stderr;
        if (d->fdFor(channel) == fds[i].fd)
            d->readOnce(channel, handler);
    }
}

void ChildProcess::writeToStdin(const QByteArray &data)
{
    if (d->stdinFd < 0) {
        if (d->stdinErrorHandler)
            d->stdinErrorHandler(errnoText(EPIPE));
        return;
    }
    d->pendingInput.append(data);
    d->flushStdin();
}

void ChildProcess::closeStdinWhenWritten()
{
    d->closeStdinWhenDrained = true;
    d->flushStdin();
}

void ChildProcess::setStdinErrorHandler(StdinErrorHandler handler)
{
    d->stdinErrorHandler = std::move(handler);
}

int ChildProcess::waitForExit()
{
    const pid_t pid = d->pid.load();
    if (pid <= 0 || d->reaped.load())
        return d->exitCode;
    int status = 0;
    pid_t result = 0;
    do {
        result = ::waitpid(pid, &status, 0);
    } while (result < 0 && errno == EINTR);
    d->reaped = true;
    if (result < 0)
        return d->exitCode;
    d->signalled = WIFSIGNALED(status);
    d->exitCode = d->signalled ? WTERMSIG(status) : WEXITSTATUS(status);
    return d->exitCode;
}

bool ChildProcess::endedBySignal() const
{
    return d->signalled;
}

void ChildProcess::terminate()
{
    const pid_t pid = d->pid.load();
    if (pid > 0 && !d->reaped.load())
        ::kill(pid, SIGTERM);
}

} // namespace zuno::platform
