#pragma once
// Ends a process only while it is still the process that was examined: a process id read
// earlier may belong to another program by the time the signal goes out.

#include "platform/ProcessTable.h"

#include <QList>

namespace zuno::platform {

// What a kill did, and to which run.
struct ProcessKill {
    enum class Outcome {
        Killed,             // SIGKILL went to the process that was examined
        HadEnded,           // that process had ended (its id is free, or another process's)
        RunsAnotherProgram, // that process runs another program now, and was left alone
        Refused,            // it could not be examined or signalled (not ours to end)
    };
    Outcome outcome = Outcome::Refused;
    // The kernel's id of the process the kill's handle held, which no other process has during
    // the boot (a pidfd's inode, Linux 6.9 and later): what tells one run from a later one at the
    // same pid. 0 where the kernel has none, or the handle held another process.
    quint64 run = 0;
};

// A process that a kill ended, with its run (ProcessKill::run).
struct KilledProcess {
    ProcessEntry process;
    quint64 run = 0;
};

class ProcessSignal {
public:
    virtual ~ProcessSignal() = default;
    // Sends SIGKILL to pid when it still runs the executable and has the start time of
    // identity; says what became of it otherwise.
    virtual ProcessKill killIfSame(qint64 pid, const ProcessIdentity &identity) const = 0;
    // The identity pid has now; false when it cannot be examined.
    virtual bool identityOf(qint64 pid, ProcessIdentity &identity) const = 0;
    // Ends every process other than program whose real user is realUid and that runs the file
    // program ran (its executable's device and inode, whatever its path), each examined through
    // a handle taken first and signalled through it only while it is still the process read; then
    // looks again, until a look finds none that it has not ended: a child that program forked
    // before its end is found, and none can be forked by a process once it is ended. A program
    // without a device and inode ends nothing. What it ended, in the order it ended them.
    virtual QList<KilledProcess> killOtherRunsOf(const ProcessEntry &program, uint realUid) const = 0;

    static const ProcessSignal &system();
};

// Sends the terminate signal to the whole process group that leader leads (a child started
// with ChildProcess::Options::processGroup, by a process that may have ended since); false
// when no such group runs or it is not ours to signal.
bool terminateProcessGroup(qint64 leader);

} // namespace zuno::platform
