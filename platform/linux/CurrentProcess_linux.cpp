#include "platform/CurrentProcess.h"

#include <QFile>
#include <atomic>
#include <pthread.h>
#include <unistd.h>

namespace zuno::platform {

namespace {

std::atomic<qint64> g_processId{0};
// A forked child has an id of its own: it forgets the one its parent asked for.
const int g_forgetProcessIdInChildren = ::pthread_atfork(nullptr, nullptr, [] { g_processId = 0; });

} // namespace

QByteArray bootIdentifier()
{
    QFile file(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(64).trimmed();
}

qint64 currentProcessId()
{
    qint64 pid = g_processId;
    if (pid == 0) {
        pid = qint64(::getpid());
        g_processId = pid;
    }
    return pid;
}

uint realUserId()
{
    return uint(::getuid());
}

uint effectiveUserId()
{
    return uint(::geteuid());
}

bool setUserId(uint uid)
{
    return ::setuid(uid_t(uid)) == 0;
}

bool setGroupId(uint gid)
{
    return ::setgid(gid_t(gid)) == 0;
}

bool setRealUserId(uint uid)
{
    return ::setreuid(uid_t(uid), uid_t(-1)) == 0;
}

} // namespace zuno::platform
