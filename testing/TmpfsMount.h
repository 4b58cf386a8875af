#pragma once
// A fresh tmpfs mounted at a folder below a test's temporary root: a file system of its own (its
// own superblock), so that what a test of the kernel's exec events marks tells of no start
// anywhere else, and one small enough for a test to fill (a download to a full disk). It takes
// root; the mount goes (detached) with the object.

#include <QString>

namespace zuno::testing {

class TmpfsMount {
public:
    // Makes folder when it is missing and mounts the tmpfs there (mode 0755), holding at most
    // sizeBytes (rounded up to whole pages).
    explicit TmpfsMount(const QString &folder, qint64 sizeBytes = 64 * 1024 * 1024);
    ~TmpfsMount();
    TmpfsMount(const TmpfsMount &) = delete;
    TmpfsMount &operator=(const TmpfsMount &) = delete;

    // Empty when it is mounted, else why not.
    QString failure() const { return m_failure; }
    QString path() const { return m_path; }
    // A copy of program at name below the mount that every user may run; its path, empty when it
    // could not be made.
    QString copyProgram(const QString &program, const QString &name) const;

private:
    QString m_path;
    QString m_failure;
};

} // namespace zuno::testing
