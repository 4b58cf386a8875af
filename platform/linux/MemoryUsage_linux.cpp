#include "platform/MemoryUsage.h"

#include <climits>
#include <malloc.h>

namespace zuno::platform {

qint64 heapBytesInUse()
{
    const struct mallinfo2 info = mallinfo2();
    // Small blocks from the arenas plus large ones mapped on their own.
    return qint64(info.uordblks + info.hblkhd);
}

void keepFreedHeapMemory()
{
    mallopt(M_TRIM_THRESHOLD, INT_MAX);
}

} // namespace zuno::platform
