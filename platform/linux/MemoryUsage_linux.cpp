#include "platform/MemoryUsage.h"

#include <QFile>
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

qint64 residentBytes(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // "VmRSS:     1234 kB"
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).simplified().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

} // namespace zuno::platform
