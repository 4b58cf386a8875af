#pragma once
// How much of the process's heap is in use, how the allocator keeps what is freed, and what a
// process holds resident: for measurements in benchmarks and tests.

#include <QtGlobal>

namespace zuno::platform {

// Bytes of heap that the allocator has handed out and not yet taken back.
qint64 heapBytesInUse();

// From now on the allocator keeps freed memory for reuse instead of handing it back to the
// system, as a long-running process that parses document after document finds it.
void keepFreedHeapMemory();

// Bytes of memory that process pid holds resident now (its resident set); -1 when it cannot
// be read (no such process).
qint64 residentBytes(qint64 pid);

} // namespace zuno::platform
