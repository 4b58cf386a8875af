#pragma once
// What the Linux process facilities share of /proc.

#include "platform/ProcessTable.h"

#include <QByteArray>

namespace zuno::platform {

// The entry of process pid as read now through procFd (an open /proc); false when it
// cannot be examined (gone, a kernel thread, or not ours to read).
bool readProcessEntry(int procFd, const QByteArray &pid, ProcessEntry &entry);

} // namespace zuno::platform
