#include "platform/linux/ExecEventsStarters.h"

#include "platform/linux/HeldProcesses.h"
#include "platform/linux/ProcFs.h"

#include <QDir>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace zuno::platform {

namespace {

// How often the threads of a process are looked at for the user while one of them execs, and
// how often a process found by its pid is looked at until it runs the file started.
constexpr int kLooks = 5;

void pauseOneMillisecond()
{
    const timespec pause{0, 1000000};
    ::nanosleep(&pause, nullptr);
}

// Whether a status says that its thread has ended (a zombie, or on its way out).
bool endedMainThread(const char *text)
{
    const char *state = std::strstr(text, "\nState:");
    if (!state)
        return false;
    state += std::strlen("\nState:");
    while (*state == '\t' || *state == ' ')
        ++state;
    return *state == 'Z' || *state == 'X';
}

} // namespace

long processStatusValue(const char *text, const char *key)
{
    const char *at = std::strstr(text, key);
    if (!at)
        return -1;
    at += std::strlen(key);
    while (*at == '\t' || *at == ' ')
        ++at;
    if (*at < '0' || *at > '9')
        return -1;
    long value = 0;
    for (; *at >= '0' && *at <= '9'; ++at)
        value = value * 10 + (*at - '0');
    return value;
}

bool readProcessStatus(int procFd, const QByteArray &process, char (&text)[4096])
{
    const UniqueDescriptor fd(::openat(procFd, (process + "/status").constData(), O_RDONLY | O_CLOEXEC));
    if (!fd.isOpen())
        return false;
    ssize_t length = 0;
    do {
        length = ::read(fd.get(), text, sizeof(text) - 1);
    } while (length < 0 && errno == EINTR);
    if (length <= 0)
        return false;
    text[length] = '\0';
    return true;
}

bool ExecEventsStarters::readOwner(ExecEvents::Record &record, int handle)
{
    if (m_handlesAnswer) {
        HandledProcess described;
        if (describeThroughHandle(handle, described)) {
            record.parent = described.parent;
            record.uid = described.realUid;
            // A thread of root's may have become the user alone (below): only root's processes
            // can do that for the user, so only theirs are looked at more closely.
            return record.uid == m_uid || record.uid != 0 || readOwnerFromStatus(record, handle);
        }
        // The process has gone (reaped); any other refusal leaves /proc to read.
        if (errno == ESRCH)
            return false;
        // The kernel does not know the question: it is not asked again.
        if (errno == ENOTTY)
            m_handlesAnswer = false;
    }
    return readOwnerFromStatus(record, handle);
}

bool ExecEventsStarters::readOwnerFromStatus(ExecEvents::Record &record, int handle) const
{
    const QByteArray process = QByteArray::number(record.process);
    char text[4096];
    if (!readProcessStatus(m_proc, process, text))
        return false;
    long uid = processStatusValue(text, "\nUid:");
    const long parent = processStatusValue(text, "\nPPid:");
    // Until another thread's exec is done, the process's status is its main thread's (still
    // beside the others, or ended while they run on): the thread that execs may be the user's
    // alone. While the exec takes the process over, its threads come and go under their ids:
    // they are looked at a few times, a millisecond apart, while the process still has more
    // than one (which few processes that start a program have).
    for (int look = 0; look < kLooks && uid != long(m_uid) &&
                       (processStatusValue(text, "\nThreads:") > 1 || endedMainThread(text));
         ++look) {
        if (threadOfUser(process)) {
            uid = long(m_uid);
            record.byThread = true;
            break;
        }
        pauseOneMillisecond();
        if (!readProcessStatus(m_proc, process, text))
            break;
        uid = processStatusValue(text, "\nUid:");
    }
    if (uid < 0 || parent < 0 || !signalThroughHandle(handle, 0))
        return false;
    record.uid = uint(uid);
    record.parent = parent;
    return true;
}

// Whether a thread of the process has the user as its real user. The thread that execs takes
// the process's id as its exec goes on, so one gone while the threads were looked at is looked
// for as the process once more.
bool ExecEventsStarters::threadOfUser(const QByteArray &process) const
{
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(QString::fromLatin1(process)));
    char text[4096];
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (readProcessStatus(m_proc, process + "/task/" + task.toLatin1(), text) &&
            processStatusValue(text, "\nUid:") == long(m_uid))
            return true;
    }
    return readProcessStatus(m_proc, process, text) && processStatusValue(text, "\nUid:") == long(m_uid);
}

UniqueDescriptor ExecEventsStarters::handleByPid(qint64 pid, quint64 device, quint64 inode,
                                                 quint64 startedBy) const
{
    // The handle first: the process that is still there once it was read is the one read.
    UniqueDescriptor handle(openProcessHandle(pid));
    if (!handle.isOpen())
        return {};
    // Its exec may still be under way: it is looked at a few times, a millisecond apart.
    for (int look = 0; look < kLooks; ++look) {
        if (look > 0)
            pauseOneMillisecond();
        ProcessEntry process;
        if (!readProcessEntry(m_proc, QByteArray::number(pid), process))
            continue;
        if (process.identity.startTime > startedBy)
            return {};
        if (process.identity.device == device && process.identity.inode == inode)
            return signalThroughHandle(handle.get(), 0) ? std::move(handle) : UniqueDescriptor();
    }
    return {};
}

quint64 ExecEventsStarters::ticksSinceBoot()
{
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    const auto perSecond = quint64(::sysconf(_SC_CLK_TCK));
    return quint64(now.tv_sec) * perSecond + (quint64(now.tv_nsec) * perSecond + 999'999'999) / 1'000'000'000;
}

} // namespace zuno::platform
