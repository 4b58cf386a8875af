#pragma once
// An exclusive flock on "<file>.lock" beside a file that several processes read, change and
// replace whole, held while the object lives. The file itself cannot carry the lock: each
// write replaces it with a new file.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/types.h>
#include <unistd.h>

namespace zuno::platform {

class SidecarFileLock {
public:
    // Makes the file's folder when it is missing; mode is that of a new lock file.
    explicit SidecarFileLock(const QString &path, mode_t mode = 0644)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        const QByteArray lockPath = QFile::encodeName(path + QStringLiteral(".lock"));
        m_fd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, mode);
        if (m_fd < 0)
            return;
        while (::flock(m_fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                release();
                return;
            }
        }
    }
    ~SidecarFileLock() { release(); }
    SidecarFileLock(const SidecarFileLock &) = delete;
    SidecarFileLock &operator=(const SidecarFileLock &) = delete;

    bool isHeld() const { return m_fd >= 0; }

private:
    void release()
    {
        if (m_fd >= 0)
            ::close(m_fd); // closing drops the lock
        m_fd = -1;
    }
    int m_fd = -1;
};

} // namespace zuno::platform
