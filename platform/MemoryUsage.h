#pragma once
// How much of the process's heap is in use, how the allocator keeps what is freed, and what a
// process holds resident: for measurements in benchmarks and tests. And how a large buffer is
// best backed.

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

// The buffer [data, data + bytes) is large and filled front to back: the system may back it
// with large pages. Filling fresh memory costs one fault per page, and on a virtual machine
// that builds meanwhile a fault costs tens of microseconds: 128 MiB took a second. Nothing
// changes for what lies outside whole pages of the buffer, nor where the system has no such
// pages.
void adviseLargeBuffer(void *data, qint64 bytes);

} // namespace zuno::platform
