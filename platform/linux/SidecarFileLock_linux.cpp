#include "platform/SidecarFileLock.h"

// flock works on a descriptor opened for reading, which is why the lock file must not be
// open to others.

#include "platform/Clock.h"
#include "platform/LowLevelIO.h"
#include "platform/ProcessRights.h"
#include "platform/linux/ErrnoText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zuno::platform {

namespace {

constexpr qint64 kLongestPauseMs = 25;

} // namespace

SidecarFileLock::SidecarFileLock(const QString &path, qint64 waitMs) : m_waitMs(waitMs)
{
    const QByteArray lockPath = QFile::encodeName(path + QStringLiteral(".lock"));
    int fd = -1;
    {
        const UserFileAccess asUser(path);
        QDir().mkpath(QFileInfo(path).absolutePath());
        fd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    }
    take(fd);
}

SidecarFileLock::SidecarFileLock(int folder, const QString &fileName, qint64 waitMs) : m_waitMs(waitMs)
{
    const QByteArray lockName = QFile::encodeName(fileName + QStringLiteral(".lock"));
    take(::openat(folder, lockName.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
}

SidecarFileLock::~SidecarFileLock()
{
    closeDescriptor(m_fd);
}

void SidecarFileLock::take(int fd)
{
    m_fd = fd;
    if (m_fd < 0) {
        m_failure = errnoText(errno);
        return;
    }
    restrictToOwner();
    if (!acquire())
        closeDescriptor(m_fd); // closing drops the lock
}

// Lock files made before they were private may still be readable by others.
void SidecarFileLock::restrictToOwner()
{
    struct stat st {};
    if (::fstat(m_fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 077) != 0)
        ::fchmod(m_fd, 0600);
}

// Non-blocking attempts with growing pauses on the process's clock, until the deadline.
bool SidecarFileLock::acquire()
{
    Clock &clock = Clock::instance();
    const qint64 deadline = clock.monotonicMs() + m_waitMs;
    for (qint64 pause = 1;; pause = std::min(2 * pause, kLongestPauseMs)) {
        if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK && errno != EINTR) {
            m_failure = errnoText(errno);
            return false;
        }
        if (clock.monotonicMs() >= deadline) {
            m_failure = QStringLiteral("Another program held the lock for %1 seconds.").arg(m_waitMs / 1000);
            return false;
        }
        clock.sleepMs(pause);
    }
}

} // namespace zuno::platform
