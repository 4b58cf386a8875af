#include "platform/linux/HeldProcesses.h"

#include <QHash>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace zuno::platform {

namespace {

struct HeldProcessKey {
    qint64 pid;
    quint64 startTime;
    bool operator==(const HeldProcessKey &) const = default;
};

size_t qHash(const HeldProcessKey &key, size_t seed = 0)
{
    return ::qHash(key.pid, seed) ^ ::qHash(key.startTime, seed);
}

struct HeldProcessTable {
    std::mutex mutex;
    QHash<HeldProcessKey, int> handles;
};

HeldProcessTable &heldProcessTable()
{
    static HeldProcessTable table;
    return table;
}

} // namespace

int openProcessHandle(qint64 pid)
{
    return int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
}

bool signalThroughHandle(int handle, int signalNumber)
{
    return handle >= 0 && ::syscall(SYS_pidfd_send_signal, handle, signalNumber, nullptr, 0) == 0;
}

namespace {

// The kernel's answer to PIDFD_GET_INFO (linux/pidfd.h of 6.13, its first size), which the C
// library's headers of this system may not have yet.
struct PidfdInfo {
    quint64 mask;
    quint64 cgroupid;
    quint32 pid;
    quint32 tgid;
    quint32 ppid;
    quint32 ruid;
    quint32 rgid;
    quint32 euid;
    quint32 egid;
    quint32 suid;
    quint32 sgid;
    quint32 fsuid;
    quint32 fsgid;
    quint32 spare0[1];
};
constexpr unsigned long kPidfdGetInfo = _IOWR(0xFF, 11, PidfdInfo);
// PIDFD_INFO_PID and PIDFD_INFO_CREDS: the parent and the real user are all that is asked.
constexpr quint64 kPidfdInfoAsked = (1u << 0) | (1u << 1);

} // namespace

bool describeThroughHandle(int handle, HandledProcess &process)
{
    PidfdInfo info{};
    info.mask = kPidfdInfoAsked;
    if (handle < 0 || ::ioctl(handle, kPidfdGetInfo, &info) != 0)
        return false;
    if ((info.mask & kPidfdInfoAsked) != kPidfdInfoAsked) {
        errno = ENOTTY;
        return false;
    }
    process.parent = info.ppid;
    process.realUid = info.ruid;
    return true;
}

void HeldProcesses::hold(qint64 pid, quint64 startTime, int handle)
{
    HeldProcessTable &table = heldProcessTable();
    const std::lock_guard lock(table.mutex);
    table.handles.insert({pid, startTime}, handle);
}

void HeldProcesses::release(qint64 pid, quint64 startTime)
{
    HeldProcessTable &table = heldProcessTable();
    const std::lock_guard lock(table.mutex);
    table.handles.remove({pid, startTime});
}

UniqueDescriptor HeldProcesses::handleOf(qint64 pid, quint64 startTime)
{
    HeldProcessTable &table = heldProcessTable();
    const std::lock_guard lock(table.mutex);
    const int handle = table.handles.value({pid, startTime}, -1);
    // Duplicated under the lock: the owner closes its own only after it released it.
    return UniqueDescriptor(handle < 0 ? -1 : ::fcntl(handle, F_DUPFD_CLOEXEC, 0));
}

} // namespace zuno::platform
