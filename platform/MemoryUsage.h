#pragma once
// How much of the process's heap is in use, and how the allocator keeps what is freed: for
// measurements in benchmarks.

#include <QtGlobal>

namespace zuno::platform {

// Bytes of heap that the allocator has handed out and not yet taken back.
qint64 heapBytesInUse();

// From now on the allocator keeps freed memory for reuse instead of handing it back to the
// system, as a long-running process that parses document after document finds it.
void keepFreedHeapMemory();

} // namespace zuno::platform
