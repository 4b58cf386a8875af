#pragma once
// Acting on files as another user from a privileged process: while a ScopedFileSystemIds
// lives, the calling thread's file accesses are checked against that user's ids, and the
// files and folders it makes belong to that user, as if that user made them. So a link the
// user placed cannot lead a write of ours anywhere the user could not write. Threads that run
// already keep their rights; a thread started inside the scope inherits the user's ids for
// good, so start none there (nor write root's files, such as a log, inside it).

#include "platform/ZUNOError.h"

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

    // The user id the calling thread's file accesses are checked against now.
    static uint threadFileSystemUid();

    // The owner of an existing folder (its final link followed); false, with why in error, when
    // it cannot be read.
    static bool ownerOf(const QString &path, uint *uid, uint *gid, ZUNOError *error = nullptr);

private:
    bool m_active = false;
    uint m_previousUid = 0;
    uint m_previousGid = 0;
    QList<uint> m_previousGroups;
    QString m_failure;
};

} // namespace zuno::platform
