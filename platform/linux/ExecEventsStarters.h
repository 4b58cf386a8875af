#pragma once
// Who started what, for the exec events' reader (ExecEvents.h): the real user and the parent of a
// start's process, asked of its pidfd where the kernel answers that (PIDFD_GET_INFO, Linux 6.13
// and later), else read from /proc while the pidfd shows the process still there; and, for a
// start whose pidfd the kernel could not make, that process found again by its pid.
//
// Threads: the reader's alone.

#include "platform/linux/ExecEvents.h"

#include <QByteArray>

namespace zuno::platform {

// The status file of a process (or this one's, "self") below the open /proc procFd, read at once
// into text (the lines asked for come first, well within its size); false when it cannot be read.
bool readProcessStatus(int procFd, const QByteArray &process, char (&text)[4096]);
// The first number after key (a line's start with its colon: "\nUid:") in a status text; -1 when
// there is none.
long processStatusValue(const char *text, const char *key);

class ExecEventsStarters {
public:
    // uid: the user whose starts are followed; procFd: /proc, open.
    ExecEventsStarters(uint uid, int procFd) : m_uid(uid), m_proc(procFd) {}

    // Fills the record's user and parent (and byThread) for the process handle holds; false when
    // neither can be had, or the pidfd shows that the process has gone since its status was read
    // (its id may be another's by now, and so would be what was read).
    bool readOwner(ExecEvents::Record &record, int handle);
    // A pidfd of the process at pid that runs the file device and inode say, started no later
    // than startedBy (clock ticks since boot) and is still there once that was read: the process
    // of a start whose event came without its pidfd. Not open when there is none.
    UniqueDescriptor handleByPid(qint64 pid, quint64 device, quint64 inode, quint64 startedBy) const;
    // The time since boot in clock ticks, as /proc gives start times, rounded up.
    static quint64 ticksSinceBoot();

private:
    bool readOwnerFromStatus(ExecEvents::Record &record, int handle) const;
    bool threadOfUser(const QByteArray &process) const;

    uint m_uid;
    int m_proc;
    // Whether the kernel answers what a pidfd's process is (PIDFD_GET_INFO).
    bool m_handlesAnswer = true;
};

} // namespace zuno::platform
