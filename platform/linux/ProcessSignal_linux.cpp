#include "platform/ProcessSignal.h"

#include "platform/linux/HeldProcesses.h"
#include "platform/linux/ProcFs.h"

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace zuno::platform {

namespace {

bool readIdentity(qint64 pid, ProcessIdentity &identity)
{
    const int procFd = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (procFd < 0)
        return false;
    ProcessEntry entry;
    const bool read = readProcessEntry(procFd, QByteArray::number(pid), entry);
    ::close(procFd);
    identity = entry.identity;
    return read;
}

class KernelProcessSignal : public ProcessSignal {
public:
    bool killIfSame(qint64 pid, const ProcessIdentity &identity) const override
    {
        if (pid <= 0)
            return false;
        // The handle the launch watch took while the process started, when it holds one; else
        // one taken now.
        UniqueDescriptor handle = HeldProcesses::handleOf(pid, identity.startTime);
        if (!handle.isOpen())
            handle.reset(openProcessHandle(pid));
        // The facts are read after the handle is held; the process still living afterwards
        // proves they are the held process's own, not those of a successor under its id.
        ProcessIdentity now;
        if (!readIdentity(pid, now) || !signalThroughHandle(handle.get(), 0) || now != identity)
            return false;
        return signalThroughHandle(handle.get(), SIGKILL);
    }

    bool identityOf(qint64 pid, ProcessIdentity &identity) const override
    {
        return pid > 0 && readIdentity(pid, identity);
    }
};

} // namespace

const ProcessSignal &ProcessSignal::system()
{
    static const KernelProcessSignal signal;
    return signal;
}

bool terminateProcessGroup(qint64 leader)
{
    // An id of 0 or below would name this process's own group, or every process.
    return leader > 0 && ::kill(pid_t(-leader), SIGTERM) == 0;
}

} // namespace zuno::platform
