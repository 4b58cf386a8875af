#pragma once
// Ends a process only while it is still the process that was examined: a process id read
// earlier may belong to another program by the time the signal goes out.

#include "platform/ProcessTable.h"

namespace zuno::platform {

class ProcessSignal {
public:
    virtual ~ProcessSignal() = default;
    // Sends SIGKILL to pid when it still runs the executable and has the start time of
    // identity; false when it was not sent (gone, another process, or not ours to end).
    virtual bool killIfSame(qint64 pid, const ProcessIdentity &identity) const = 0;
    // The identity pid has now; false when it cannot be examined.
    virtual bool identityOf(qint64 pid, ProcessIdentity &identity) const = 0;

    static const ProcessSignal &system();
};

// Sends the terminate signal to the whole process group that leader leads (a child started
// with ChildProcess::Options::processGroup, by a process that may have ended since); false
// when no such group runs or it is not ours to signal.
bool terminateProcessGroup(qint64 leader);

} // namespace zuno::platform
