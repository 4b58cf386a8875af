#pragma once
// A file system whose writes succeed and whose write-back fails, as NFS reports a server's full
// disk at close (or one whose writes take nothing): the kit's zuno-failing-fs (testing/failing_fs_main.cpp)
// serves a temporary folder of its own, and a file written through a descriptor answers that descriptor's
// close, or its fsync, with the error given, once, losing what was written since the file was last whole.
// Mounting takes root where /dev/fuse is root's alone; the mount goes with the object. Only root may use it,
// unless it is open to everyone (for a server that writes as its user).

#include "testing/FuseMount.h"
#include "testing/TmpfsMount.h"

#include <QList>
#include <QString>
#include <QTemporaryDir>

namespace zuno::testing {

class FailingFileSystem {
public:
    struct Options {
        // What the write-back answers at a close and at an fsync (errno values; 0: success).
        int closeError = 0;
        int syncError = 0;
        // As it tells a close's or an fsync's error, the file moves aside (to "<name>.moved")
        // and another file, holding "another's", takes its name: an item put at the name while
        // the writer cleans up after the failure.
        bool swapOnFailure = false;
        // Every write is answered with 0 bytes taken and no error.
        bool writeNothing = false;
        // Every user may use it as modes allow; what a user makes is that user's.
        bool openToEveryone = false;
    };

    // Mounts it at mountPoint, which is made when it is missing.
    FailingFileSystem(const QString &mountPoint, Options options);

    // Empty when it is mounted, else why not.
    QString failure() const { return m_mount.failure(); }
    QString path() const { return m_mount.path(); }
    // The folder it serves: what the file system kept, looked at past it.
    QString files() const { return m_files.path(); }

private:
    static QStringList argumentsFor(const QString &files, Options options);

    QTemporaryDir m_files;
    FuseMount m_mount;
};

// The two disks that keep no file a download writes: a full one (a small tmpfs: a write is
// refused) and the failing file system whose sync and close answer ENOSPC (every write taken,
// none kept: NFS with the server's disk full). Mounted in folder, below "full" and "failing".
class DisksThatKeepNothing {
public:
    struct Disk {
        const char *what;
        QString folder;      // where files are written
        QString files;       // what the disk kept, looked at past its mount
        QString unavailable; // why it is not mounted; empty when it is
    };

    explicit DisksThatKeepNothing(const QString &folder);
    QList<Disk> disks() const;

private:
    TmpfsMount m_full;
    FailingFileSystem m_failing;
};

} // namespace zuno::testing
