#pragma once
// Handles on processes (pidfds), which stay with their process whatever becomes of its id, and
// the process-wide table of those the launch watch holds: a process it examined at its start, by
// pid and start time, while it runs. What acts on such a process later (ProcessSignal) reaches it
// through that handle, taken before the process could have ended, never one opened afterwards
// for whatever has its id by then.
//
// Threads: any thread; the table's lock is held only to look up, add, remove or duplicate.

#include "platform/LowLevelIO.h"

#include <QtGlobal>

namespace zuno::platform {

// A pidfd of process pid; -1 with errno set when it cannot be had.
int openProcessHandle(qint64 pid);
// Sends signalNumber (0: only asks whether it still lives) through a pidfd; false when the
// process has ended or the signal was refused.
bool signalThroughHandle(int handle, int signalNumber);

// What the kernel says of the process a pidfd holds, asked of the pidfd itself, so that it is
// that very process's whatever became of its id.
struct HandledProcess {
    qint64 parent = 0;
    uint realUid = 0;
};
// Fills process and answers true where the kernel answers this (PIDFD_GET_INFO, Linux 6.13 and
// later) and the process is still there (running, or ended and not yet reaped); false otherwise,
// with errno ENOTTY where the kernel does not know the question.
bool describeThroughHandle(int handle, HandledProcess &process);

class HeldProcesses {
public:
    // Lends handle (the caller keeps and closes it, after release) for the process pid that
    // started at startTime (clock ticks since boot).
    static void hold(qint64 pid, quint64 startTime, int handle);
    static void release(qint64 pid, quint64 startTime);
    // A duplicate of the handle held for that process; closed when none is.
    static UniqueDescriptor handleOf(qint64 pid, quint64 startTime);
};

} // namespace zuno::platform
