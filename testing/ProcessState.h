#pragma once
// What the kernel says a process is doing, for tests that stop and continue one.

#include <QtGlobal>

namespace zuno::testing {

// The process's state letter: 'R' running, 'S' sleeping, 'T' stopped by a signal, 'Z' ended
// but not yet reaped, ...; 0 when there is no such process.
char processState(qint64 pid);

} // namespace zuno::testing
