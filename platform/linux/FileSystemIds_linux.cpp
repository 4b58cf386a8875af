#include "platform/FileSystemIds.h"

#include "platform/FileSystem.h"
#include "platform/linux/ErrnoText.h"

#include <QFile>
#include <cerrno>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace zuno::platform {

namespace {

// An id the kernel refuses, which makes setfsuid and setfsgid only answer the current one.
constexpr uint kAskOnly = static_cast<uint>(-1);

// The C library's setgroups changes every thread of the process; the system call changes the
// calling thread alone, which is what a scope on one thread needs.
bool setThreadGroups(const QList<uint> &groups)
{
    std::vector<gid_t> ids(groups.cbegin(), groups.cend());
    return ::syscall(SYS_setgroups, ids.size(), ids.data()) == 0;
}

QList<uint> threadGroups()
{
    const int count = ::getgroups(0, nullptr);
    if (count < 0)
        return {};
    std::vector<gid_t> ids(static_cast<size_t>(count));
    const int read = ::getgroups(count, ids.data());
    return QList<uint>(ids.cbegin(), ids.cbegin() + std::max(read, 0));
}

} // namespace

uint ScopedFileSystemIds::threadFileSystemUid()
{
    return static_cast<uint>(::setfsuid(kAskOnly));
}

ScopedFileSystemIds::ScopedFileSystemIds(uint uid, uint gid)
{
    if (::geteuid() != 0)
        return;
    m_previousUid = threadFileSystemUid();
    m_previousGid = static_cast<uint>(::setfsgid(kAskOnly));
    if (uid == m_previousUid && gid == m_previousGid)
        return;
    m_previousGroups = threadGroups();
    // Groups and group id first: once the user id is no longer root's, the thread has lost
    // the rights to read the user's folders, not the rights to change its ids.
    if (!setThreadGroups({gid})) {
        m_failure = QStringLiteral("Unable to take the groups of %1: %2").arg(uid).arg(errnoText(errno));
        return;
    }
    ::setfsgid(gid);
    ::setfsuid(uid);
    m_active = true;
    if (static_cast<uint>(::setfsgid(kAskOnly)) != gid || threadFileSystemUid() != uid)
        m_failure = QStringLiteral("Unable to act on files as user %1").arg(uid);
}

ScopedFileSystemIds::~ScopedFileSystemIds()
{
    if (m_previousGroups.isEmpty() && !m_active)
        return;
    ::setfsuid(m_previousUid);
    ::setfsgid(m_previousGid);
    setThreadGroups(m_previousGroups);
}

bool ScopedFileSystemIds::ownerOf(const QString &path, uint *uid, uint *gid, ZUNOError *error)
{
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        if (error)
            *error = posixError(errno, path);
        return false;
    }
    *uid = info.st_uid;
    *gid = info.st_gid;
    return true;
}

} // namespace zuno::platform
