#pragma once
// What the kernel says a process is doing, for tests that stop and continue one, and the
// program starts it follows.

#include <QStringList>
#include <QtGlobal>

namespace zuno::testing {

// The process's state letter: 'R' running, 'S' sleeping, 'T' stopped by a signal, 'Z' ended
// but not yet reaped, ...; 0 when there is no such process.
char processState(qint64 pid);

// The marks of every fanotify group process pid holds, each by its object as the kernel lists it
// (/proc/<pid>/fdinfo): "sdev:<device>" for a file system's, "mnt_id:<id>" for a mount's,
// "ino:<inode> sdev:<device>" for a file's; sorted.
QStringList fanotifyMarks(qint64 pid);
// A file system's mark as fanotifyMarks names it, for a device as stat gives it.
QString fileSystemMark(quint64 device);

} // namespace zuno::testing
