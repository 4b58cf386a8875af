#pragma once
// The loader an ELF program names (its PT_INTERP), which the kernel opens for exec too while it
// starts the program: that open is the same start, no launch of its own.

#include "platform/LowLevelIO.h"

#include <QtGlobal>
#include <optional>

namespace zuno::platform {

struct ProgramInterpreter {
    quint64 device = 0;
    quint64 inode = 0;
    bool operator==(const ProgramInterpreter &) const = default;
};

// The loader of the program open at programFd, its path taken inside the root folder open at
// rootFd (the starting process's root, as the kernel takes it); nothing for a file that is no
// ELF program of this machine's byte order, names no loader, or whose loader cannot be found.
std::optional<ProgramInterpreter> programInterpreter(int programFd, int rootFd);
// The same loader opened with O_PATH; not open where programInterpreter gives nothing.
UniqueDescriptor openProgramInterpreter(int programFd, int rootFd);
// This program's own loader (that of nearly every program of the machine), opened with O_PATH;
// not open when it names none.
UniqueDescriptor openOwnProgramInterpreter();

} // namespace zuno::platform
