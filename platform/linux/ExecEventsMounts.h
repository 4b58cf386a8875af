#pragma once
// The file systems whose program starts the exec events follow (ExecEvents.h): their marks, and
// the mounts through which a file named by its handle is opened for a moment.
//
// Every file system programs can be run from (/proc/self/mountinfo: neither noexec mounts nor
// kernel views) gets a mark of the group that names files by handle, each superblock once, its
// mounts where the kernel refuses a file system's mark; at every change of the table (the file's
// POLLPRI) every chosen mount is marked again, which the kernel takes as the same mark where it
// is one, so that a file system unmounted and mounted again at one place (with the id and the
// device of the one before) is followed too. What the kernel refuses in such a group (Linux
// 6.18): a file system without file handles (ramfs; overlayfs unless mounted with
// nfs_export=on: EOPNOTSUPP), one with a zero fsid (FUSE, and virtiofs with it: ENODEV) and a
// btrfs subvolume, whose fsid is not its file system's (EXDEV). Starts from those meet only the
// rescan, but for the mount of the root folder, which the group of the descriptor kind follows
// (FAN_MARK_MOUNT): that mount cannot be unmounted while anything runs from it, so the files its
// queued events hold keep nothing busy that could be unmounted.
//
// A file is opened by handle (open_by_handle_at) through a mount of its file system, opened for
// that moment only: a descriptor of a mount point kept between events would keep its file system
// busy as the events did.
//
// Threads: made, marked and ended on the owner's thread; open() from any thread, under a lock
// held only to copy a mount point.

#include "platform/Volumes.h"
#include "platform/linux/ExecEvents.h"

#include <QHash>
#include <QSet>
#include <QSocketNotifier>
#include <memory>
#include <mutex>

namespace zuno::platform {

// The file system id (statfs's f_fsid) of the file open at fd as one number; 0 when it cannot be
// read.
quint64 fileSystemIdOf(int fd);
// The handle of the file open at fd; empty where its file system gives none.
ExecEvents::FileHandle fileHandleOf(int fd);

class ExecEventsMounts {
public:
    // group names files by handle; heldGroup is of the descriptor kind. testFolder: as
    // ExecEvents::Options says (canonical, or empty).
    ExecEventsMounts(int group, int heldGroup, QByteArray testFolder);
    ~ExecEventsMounts();
    ExecEventsMounts(const ExecEventsMounts &) = delete;
    ExecEventsMounts &operator=(const ExecEventsMounts &) = delete;

    // Whether the mount table could be opened; else errno says why.
    bool isOpen() const { return m_mountInfo.isOpen(); }
    // Marks (and follows the mount table) or takes every mark away.
    void setMarked(bool marked);
    bool isMarked() const { return m_marked; }
    // A mount of the file system fileSystem names, opened for the moment of a few opens by handle;
    // not open when none is known or the one known is no longer that file system's.
    UniqueDescriptor mountOf(quint64 fileSystem) const;
    // file opened by its handle through mount with flags (O_CLOEXEC added); not open when the
    // kernel cannot open it (it is gone).
    static UniqueDescriptor open(int mount, const ExecEvents::FileHandle &file, int flags);
    // The same through a mount of its own file system.
    UniqueDescriptor open(const ExecEvents::FileHandle &file, int flags) const;

private:
    struct Point {
        QByteArray path;
        bool fileSystemRoot = false;
    };
    void markMounts();
    bool chosen(const MountEntry &mount) const;
    bool isRootFolders(const MountEntry &mount) const;
    void mark(const MountEntry &mount, QSet<quint64> &devices, QHash<quint64, Point> &points) const;

    int m_group;
    int m_heldGroup;
    QByteArray m_testFolder;
    UniqueDescriptor m_mountInfo;
    std::unique_ptr<QSocketNotifier> m_mountsNotifier;
    bool m_marked = false;

    mutable std::mutex m_pointsMutex;
    QHash<quint64, Point> m_points; // under m_pointsMutex: file system id -> a mount of it
};

} // namespace zuno::platform
