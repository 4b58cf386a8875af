#pragma once
// What the Linux process facilities share of /proc and of process handles (pidfds).

#include "platform/ProcessTable.h"

#include <QByteArray>
#include <QList>

namespace zuno::platform {

// The entry of process pid as read now through procFd (an open /proc); false when it
// cannot be examined (gone, a kernel thread, or not ours to read).
bool readProcessEntry(int procFd, const QByteArray &pid, ProcessEntry &entry);

// The processes (their pids, as /proc names them) whose executable is the file device and inode
// say now, read through procFd without a handle: candidates only, each to be examined through a
// handle taken before it is read.
QList<QByteArray> processesRunningFile(int procFd, quint64 device, quint64 inode);

// The run a pidfd holds: the kernel's id of its process, which no other process has during the
// boot (the inode of a pidfd of the pidfd file system, Linux 6.9 and later; every pidfd of one
// process has it); 0 where pidfds have no such inode, or for no handle.
quint64 processRunOf(int handle);

// Whether the process a pidfd holds has ended (a zombie included), waiting at most waitMs for it;
// true for no handle.
bool processHasEnded(int handle, int waitMs = 0);

} // namespace zuno::platform
