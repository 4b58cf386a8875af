#include "platform/StreamPump.h"

#include "platform/LowLevelIO.h"
#include "platform/linux/ErrnoText.h"

#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace zuno::platform {

namespace {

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

// How often a flood of output lets the caller's event loop run.
constexpr std::chrono::milliseconds kFloodLoopInterval{1};

void makeNonBlocking(int fd)
{
    if (fd >= 0)
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

} // namespace

struct StreamPump::Private {
    int stdinFd = -1;
    int stdoutFd = -1;
    int stderrFd = -1;
    // A two-way socket that is both input and output; closed once both are ended.
    int socketFd = -1;
    UniqueDescriptor wakeFd{::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)};
    QByteArray pendingInput;
    std::vector<char> readBuffer = std::vector<char>(size_t(kReadBytes));
    bool closeStdinWhenDrained = false;
    // When the caller's event loop was last served.
    std::chrono::steady_clock::time_point lastLoopPass;
    StdinErrorHandler stdinErrorHandler;

    int &fdFor(Channel channel) { return channel == Channel::Stdout ? stdoutFd : stderrFd; }

    void release(int &fd)
    {
        if (fd < 0 || fd != socketFd) {
            closeDescriptor(fd);
            return;
        }
        fd = -1;
        if (stdinFd < 0 && stdoutFd < 0)
            closeDescriptor(socketFd);
    }

    void endInput()
    {
        if (stdinFd >= 0 && stdinFd == socketFd)
            ::shutdown(stdinFd, SHUT_WR);
        release(stdinFd);
    }

    void flushStdin()
    {
        while (stdinFd >= 0 && !pendingInput.isEmpty()) {
            const ssize_t written =
                writeWithoutSigpipe(stdinFd, pendingInput.constData(), size_t(pendingInput.size()));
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
            endInput();
            if (stdinErrorHandler)
                stdinErrorHandler(reason);
            return;
        }
        if (closeStdinWhenDrained)
            endInput();
    }

    // Reads one chunk; false when there was nothing to read now.
    bool readOnce(Channel channel, const OutputHandler &handler)
    {
        int &fd = fdFor(channel);
        if (fd < 0)
            return false;
        ssize_t got = -1;
        do {
            got = ::read(fd, readBuffer.data(), readBuffer.size());
        } while (got < 0 && errno == EINTR);
        if (got < 0 && errno == EAGAIN)
            return false;
        if (got <= 0) { // end of file, or an error that ends the stream just the same
            release(fd);
            handler(channel, QByteArray());
            return false;
        }
        handler(channel, QByteArray::fromRawData(readBuffer.data(), qsizetype(got)));
        return true;
    }

    enum class Role { Stdout, Stderr, Stdin, Wake };
    // What a wait watches, in fds and roles (four at most): standard output first when both
    // are ready, the order in which a sequential command most likely wrote them, so that
    // "echo one; echo two >&2" reads "one, two" however late the wait ends (a reader that
    // ends with standard output drains standard error first); room for queued input; and a
    // wake(). The input may be the output's own socket, so each entry says what it waits for.
    nfds_t watched(pollfd *fds, Role *roles) const
    {
        nfds_t count = 0;
        const auto watch = [&](int fd, short events, Role role) {
            if (fd < 0)
                return;
            fds[count] = pollfd{fd, events, 0};
            roles[count++] = role;
        };
        watch(stdoutFd, POLLIN, Role::Stdout);
        watch(stderrFd, POLLIN, Role::Stderr);
        if (!pendingInput.isEmpty())
            watch(stdinFd, POLLOUT, Role::Stdin);
        watch(wakeFd.get(), POLLIN, Role::Wake);
        return count;
    }

    // True when a wait would end at once.
    bool readyNow() const
    {
        pollfd fds[4];
        Role roles[4];
        return ::poll(fds, watched(fds, roles), 0) > 0;
    }

    void clearWake()
    {
        uint64_t count = 0;
        while (::read(wakeFd.get(), &count, sizeof count) < 0 && errno == EINTR) {
        }
    }
};

StreamPump::StreamPump() : d(std::make_unique<Private>()) {}

StreamPump::~StreamPump()
{
    d->release(d->stdinFd);
    d->release(d->stdoutFd);
    d->release(d->stderrFd);
}

void StreamPump::adopt(int input, int output, int error)
{
    d->stdinFd = input;
    d->stdoutFd = output;
    d->stderrFd = error;
    d->socketFd = input >= 0 && input == output ? input : -1;
    for (int fd : {input, output, error})
        makeNonBlocking(fd);
}

bool StreamPump::isOutputOpen(Channel channel) const
{
    return d->fdFor(channel) >= 0;
}

void StreamPump::closeOutput(Channel channel)
{
    d->release(d->fdFor(channel));
}

void StreamPump::pump(int timeoutMs, const OutputHandler &handler)
{
    using Role = Private::Role;
    pollfd fds[4];
    Role roles[4];
    const nfds_t count = d->watched(fds, roles);
    if (::poll(fds, count, timeoutMs) <= 0)
        return;
    // A handler may write to stdin or close a stream, so each descriptor is checked again
    // before it is used.
    for (nfds_t i = 0; i < count; ++i) {
        if (fds[i].revents == 0)
            continue;
        switch (roles[i]) {
        case Role::Wake:
            d->clearWake();
            break;
        case Role::Stdin:
            d->flushStdin();
            break;
        case Role::Stdout:
        case Role::Stderr: {
            const Channel channel = roles[i] == Role::Stdout ? Channel::Stdout : Channel::Stderr;
            if (d->fdFor(channel) == fds[i].fd)
                d->readOnce(channel, handler);
            break;
        }
        }
    }
}

void StreamPump::pumpServingEvents(int timeoutMs, const OutputHandler &handler)
{
    if (d->readyNow()) {
        // Output already waits (a fast writer): a pass of the loop that does not wait, then
        // the read. Notifiers are made only for a wait: each one made or dropped wakes the
        // loop's own descriptor, which cost more than the read itself. While output keeps
        // waiting the loop is served once per kFloodLoopInterval, not at every read: the
        // passes took a tenth of the time a fast writer's output took to read and split.
        const auto now = std::chrono::steady_clock::now();
        if (now - d->lastLoopPass >= kFloodLoopInterval) {
            d->lastLoopPass = now;
            QEventLoop loop;
            loop.processEvents(QEventLoop::AllEvents);
        }
    } else {
        // The loop object gives a plain thread its event dispatcher; the notifiers and the
        // timer live for this one wait, on this thread.
        d->lastLoopPass = std::chrono::steady_clock::now();
        QEventLoop loop;
        pollfd fds[4];
        Private::Role roles[4];
        const nfds_t count = d->watched(fds, roles);
        std::optional<QSocketNotifier> notifiers[4];
        for (nfds_t i = 0; i < count; ++i)
            notifiers[i].emplace(qintptr(fds[i].fd),
                                 fds[i].events == POLLOUT ? QSocketNotifier::Write : QSocketNotifier::Read);
        QTimer timer;
        if (timeoutMs >= 0) {
            timer.setSingleShot(true);
            timer.start(timeoutMs);
        }
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    }
    pump(0, handler);
}

void StreamPump::drain(Channel channel, const OutputHandler &handler)
{
    while (d->readOnce(channel, handler)) {
    }
}

void StreamPump::wake()
{
    const uint64_t one = 1;
    while (::write(d->wakeFd.get(), &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void StreamPump::writeToStdin(const QByteArray &data)
{
    if (d->stdinFd < 0) {
        if (d->stdinErrorHandler)
            d->stdinErrorHandler(errnoText(EPIPE));
        return;
    }
    d->pendingInput.append(data);
    d->flushStdin();
}

void StreamPump::closeStdinWhenWritten()
{
    d->closeStdinWhenDrained = true;
    d->flushStdin();
}

void StreamPump::closeStdin()
{
    d->pendingInput.clear();
    d->endInput();
}

void StreamPump::setStdinErrorHandler(StdinErrorHandler handler)
{
    d->stdinErrorHandler = std::move(handler);
}

} // namespace zuno::platform
