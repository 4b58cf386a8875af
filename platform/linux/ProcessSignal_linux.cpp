#include "platform/ProcessSignal.h"

#include "platform/linux/HeldProcesses.h"
#include "platform/linux/ProcFs.h"

#include <QSet>
#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace zuno::platform {

namespace {

// The magic number of the pidfd file system (linux/magic.h of 6.9), which older headers lack.
constexpr decltype(statfs::f_type) kPidfsMagic = 0x50494446;
// A program that forks faster than it is ended is left to the rescan after this many looks, so
// that the agent's main thread does not follow it without end.
constexpr int kMostLooks = 64;
// How long a process that has let go of its executable may take to finish its exit.
constexpr int kExitMomentMs = 100;

using Outcome = ProcessKill::Outcome;

UniqueDescriptor openProc()
{
    return UniqueDescriptor(::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

bool readIdentity(qint64 pid, ProcessIdentity &identity)
{
    const UniqueDescriptor procFd = openProc();
    ProcessEntry entry;
    if (!procFd.isOpen() || !readProcessEntry(procFd.get(), QByteArray::number(pid), entry))
        return false;
    identity = entry.identity;
    return true;
}

bool runsFile(const ProcessIdentity &identity, const ProcessIdentity &file)
{
    return identity.device == file.device && identity.inode == file.inode;
}

class KernelProcessSignal : public ProcessSignal {
public:
    ProcessKill killIfSame(qint64 pid, const ProcessIdentity &identity) const override
    {
        if (pid <= 0)
            return {};
        // The handle the launch watch took while the process started, when it holds one; else
        // one taken now, which may hold a later process at the same id.
        UniqueDescriptor handle = HeldProcesses::handleOf(pid, identity.startTime);
        const bool held = handle.isOpen();
        if (!held) {
            handle.reset(openProcessHandle(pid));
            if (!handle.isOpen())
                return {errno == ESRCH ? Outcome::HadEnded : Outcome::Refused, 0};
        }
        // The facts are read after the handle is held; the process still living afterwards
        // proves they are the held process's own, not those of a successor under its id.
        ProcessIdentity now;
        const bool read = readIdentity(pid, now);
        const bool lives = signalThroughHandle(handle.get(), 0);
        const bool sameProcess = held || (read && lives && now.startTime == identity.startTime);
        const quint64 run = sameProcess ? processRunOf(handle.get()) : 0;
        // Whatever the handle holds, the examined process is gone when it has ended, or when
        // another process has its id.
        if (!lives || !read)
            return ended(handle.get(), run);
        if (!sameProcess)
            return {Outcome::HadEnded, 0};
        if (!runsFile(now, identity))
            return {Outcome::RunsAnotherProgram, run};
        if (!signalThroughHandle(handle.get(), SIGKILL))
            return ended(handle.get(), run);
        return {Outcome::Killed, run};
    }

    bool identityOf(qint64 pid, ProcessIdentity &identity) const override
    {
        return pid > 0 && readIdentity(pid, identity);
    }

    QList<KilledProcess> killOtherRunsOf(const ProcessEntry &program, uint realUid) const override
    {
        QList<KilledProcess> killed;
        const ProcessIdentity &file = program.identity;
        const UniqueDescriptor procFd = openProc();
        // Without a device and inode the file cannot be told from any other such.
        if ((file.device == 0 && file.inode == 0) || !procFd.isOpen())
            return killed;
        // Each process by pid and start time: one that was ended shows a while longer as it dies.
        QSet<QPair<qint64, quint64>> done{{program.pid, file.startTime}};
        for (int look = 0; look < kMostLooks; ++look) {
            const qsizetype before = killed.size();
            for (const QByteArray &pid : processesRunningFile(procFd.get(), file.device, file.inode)) {
                if (std::optional<KilledProcess> one = killRun(procFd.get(), pid, realUid, file, done))
                    killed.append(*one);
            }
            if (killed.size() == before)
                break;
        }
        return killed;
    }

private:
    // What a kill says of a process whose handle no longer reaches it, or that could not be read:
    // one caught in its exit has no executable left to read, and is given a moment to finish it.
    static ProcessKill ended(int handle, quint64 run)
    {
        return {processHasEnded(handle, kExitMomentMs) ? Outcome::HadEnded : Outcome::Refused, run};
    }

    // Ends the process pid when, examined through a handle taken first, it is realUid's, runs
    // file and is not one of those done already.
    static std::optional<KilledProcess> killRun(int procFd, const QByteArray &pid, uint realUid,
                                                const ProcessIdentity &file,
                                                QSet<QPair<qint64, quint64>> &done)
    {
        const UniqueDescriptor handle(openProcessHandle(pid.toLongLong()));
        KilledProcess run;
        if (!handle.isOpen() || !readProcessEntry(procFd, pid, run.process) ||
            run.process.realUid != realUid || !runsFile(run.process.identity, file) ||
            done.contains({run.process.pid, run.process.identity.startTime}) ||
            !signalThroughHandle(handle.get(), 0))
            return std::nullopt;
        done.insert({run.process.pid, run.process.identity.startTime});
        if (!signalThroughHandle(handle.get(), SIGKILL))
            return std::nullopt;
        run.run = processRunOf(handle.get());
        return run;
    }
};

} // namespace

QList<QByteArray> processesRunningFile(int procFd, quint64 device, quint64 inode)
{
    QList<QByteArray> pids;
    DIR *dir = ::fdopendir(::dup(procFd));
    if (!dir)
        return pids;
    while (const dirent *item = ::readdir(dir)) {
        if (item->d_name[0] < '1' || item->d_name[0] > '9')
            continue;
        const QByteArray exe = QByteArray(item->d_name) + "/exe";
        struct stat st {};
        if (::fstatat(procFd, exe.constData(), &st, 0) == 0 && quint64(st.st_dev) == device &&
            quint64(st.st_ino) == inode)
            pids.append(QByteArray(item->d_name));
    }
    ::closedir(dir);
    return pids;
}

quint64 processRunOf(int handle)
{
    struct statfs fs {};
    struct stat st {};
    if (handle < 0 || ::fstatfs(handle, &fs) != 0 || fs.f_type != kPidfsMagic || ::fstat(handle, &st) != 0)
        return 0;
    return st.st_ino;
}

bool processHasEnded(int handle, int waitMs)
{
    pollfd end{handle, POLLIN, 0};
    int ready = 0;
    while (handle >= 0 && (ready = ::poll(&end, 1, waitMs)) < 0 && errno == EINTR) {
    }
    return handle < 0 || (ready > 0 && (end.revents & POLLIN));
}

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
