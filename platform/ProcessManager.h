#pragma once
// The serial numbers that the original desktop gives the processes of graphical programs,
// and its way of ending a program by one. Linux has neither: every process is reported as
// not found, which callers already treat as a process without a serial number.

#include <QtGlobal>

namespace zuno::platform {

struct ProcessSerialNumber {
    quint32 highLongOfPSN = 0;
    quint32 lowLongOfPSN = 0;
};

namespace ProcessManager {

constexpr int procNotFound = -600;

// The serial number of pid's process: 0 with psn filled, or an error code.
int getProcessForPID(qint64 pid, ProcessSerialNumber &psn);
// Ends the program with that serial number: 0, or an error code.
int killProcess(const ProcessSerialNumber &psn);

} // namespace ProcessManager

} // namespace zuno::platform
