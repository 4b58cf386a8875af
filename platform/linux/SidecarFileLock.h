#pragma once
// An exclusive flock on "<file>.lock" beside a file that several processes read, change and
// replace whole, held while the object lives. The file itself cannot carry the lock: each
// write replaces it with a new file. The lock file is its owner's alone (flock works on a
// descriptor opened for reading, so a file others can open is a lock they can hold for
// ever), and the wait for it is bounded.

#include "platform/Clock.h"
#include "platform/LowLevelIO.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zuno::platform {

class SidecarFileLock {
public:
    static constexpr qint64 kWaitMs = 5000;

    // Makes the file's folder when it is missing; waits at most waitMs for the lock.
    explicit SidecarFileLock(const QString &path, qint64 waitMs = kWaitMs) : m_waitMs(waitMs)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        const QByteArray lockPath = QFile::encodeName(path + QStringLiteral(".lock"));
        m_fd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (m_fd < 0) {
            m_failure = QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        restrictToOwner();
        if (!acquire())
            closeDescriptor(m_fd); // closing drops the lock
    }
    ~SidecarFileLock() { closeDescriptor(m_fd); }
    SidecarFileLock(const SidecarFileLock &) = delete;
    SidecarFileLock &operator=(const SidecarFileLock &) = delete;

    bool isHeld() const { return m_fd >= 0; }
    // Why the lock is not held.
    QString failure() const { return m_failure; }

private:
    static constexpr qint64 kLongestPauseMs = 25;

    // Lock files made before they were private may still be readable by others.
    void restrictToOwner()
    {
        struct stat st {};
        if (::fstat(m_fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 077) != 0)
            ::fchmod(m_fd, 0600);
    }

    // Non-blocking attempts with growing pauses on the process's clock, until the deadline.
    bool acquire()
    {
        Clock &clock = Clock::instance();
        const qint64 deadline = clock.monotonicMs() + m_waitMs;
        for (qint64 pause = 1;; pause = std::min(2 * pause, kLongestPauseMs)) {
            if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0)
                return true;
            if (errno != EWOULDBLOCK && errno != EINTR) {
                m_failure = QString::fromLocal8Bit(std::strerror(errno));
                return false;
            }
            if (clock.monotonicMs() >= deadline) {
                m_failure =
                    QStringLiteral("Another program held the lock for %1 seconds.").arg(m_waitMs / 1000);
                return false;
            }
            clock.sleepMs(pause);
        }
    }

    qint64 m_waitMs;
    int m_fd = -1;
    QString m_failure;
};

} // namespace zuno::platform
