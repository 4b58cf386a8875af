#pragma once
// A fresh tmpfs mounted at a folder below a test's temporary root, for the tests of the kernel's
// exec events: a file system of its own (its own superblock), so that what such a test marks
// tells of no start anywhere else. It takes root; the mount goes (detached) with the object.

#include <QString>

namespace zuno::testing {

class TmpfsMount {
public:
    // Makes folder when it is missing and mounts the tmpfs there (mode 0755).
    explicit TmpfsMount(const QString &folder);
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
