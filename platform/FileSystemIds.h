#pragma once
// Acting on files as another user from a privileged process: while a ScopedFileSystemIds
// lives, the calling thread's file accesses are checked against that user's ids, and the
// files and folders it makes belong to that user, as if that user made them. So a link the
// user placed cannot lead a write of ours anywhere the user could not write. Other threads
// and the rest of the process keep their rights.

#include <QList>
#include <QString>

namespace zuno::platform {

class ScopedFileSystemIds {
public:
    // Takes uid and gid (and gid alone as the supplementary groups) on the calling thread.
    // Only a process with root's rights can; for any other, or for ids that are the
    // thread's already, nothing changes and isActive() is false.
    ScopedFileSystemIds(uint uid, uint gid);
    // Restores the thread's own ids.
    ~ScopedFileSystemIds();
    ScopedFileSystemIds(const ScopedFileSystemIds &) = delete;
    ScopedFileSystemIds &operator=(const ScopedFileSystemIds &) = delete;

    bool isActive() const { return m_active; }
    // Why the ids could not be taken; empty when they were or nothing was to be done.
    QString failure() const { return m_failure; }

    // The owner of an existing folder (its final link followed); false when it cannot be read.
    static bool ownerOf(const QString &path, uint *uid, uint *gid);

private:
    bool m_active = false;
    uint m_previousUid = 0;
    uint m_previousGid = 0;
    QList<uint> m_previousGroups;
    QString m_failure;
};

} // namespace zuno::platform
