#pragma once
// An exclusive lock on "<file>.lock" beside a file that several processes read, change and
// replace whole, held while the object lives. The file itself cannot carry the lock: each
// write replaces it with a new file. The lock file is its owner's alone (a file others can
// open is a lock they can hold for ever), and the wait for it is bounded.

#include <QString>

namespace zuno::platform {

class SidecarFileLock {
public:
    static constexpr qint64 kWaitMs = 5000;

    // Makes the file's folder when it is missing; waits at most waitMs for the lock.
    explicit SidecarFileLock(const QString &path, qint64 waitMs = kWaitMs);
    // The lock beside the file named fileName in the folder open at folder, which a swap of
    // the folder's path meanwhile cannot move elsewhere; waits at most waitMs for it.
    SidecarFileLock(int folder, const QString &fileName, qint64 waitMs = kWaitMs);
    ~SidecarFileLock();
    SidecarFileLock(const SidecarFileLock &) = delete;
    SidecarFileLock &operator=(const SidecarFileLock &) = delete;

    bool isHeld() const { return m_fd >= 0; }
    // Why the lock is not held.
    QString failure() const { return m_failure; }

private:
    // Holds the lock on the lock file open at fd (-1: none, errno says why).
    void take(int fd);
    void restrictToOwner();
    bool acquire();

    qint64 m_waitMs;
    int m_fd = -1;
    QString m_failure;
};

} // namespace zuno::platform
