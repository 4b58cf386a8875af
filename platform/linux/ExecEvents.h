#pragma once
// Every program start of one user, as the kernel tells it after the fact: a fanotify group of the
// notification class whose marks ask for FAN_OPEN_EXEC on each file system programs can be run
// from (each superblock once, or its mounts where the kernel refuses a file system's mark), marked
// again at every change of the mount table, so that one mounted again where another was is
// followed too. Nothing waits on this process: the kernel queues each start in a queue of its own
// bound and goes on; when the queue is full it drops starts and says so (FAN_Q_OVERFLOW), without
// a count.
//
// Each event names the file that was started by its handle (FAN_REPORT_FID, with its folder's
// handle and its name) and carries a pidfd of the process that started it, which the kernel
// makes from its own reference to that process, taken at the start (FAN_REPORT_PIDFD): never
// another process that took the id since, and none at all once that process has ended and was
// reaped. A queued event holds no file, so no file system is kept busy by the starts that wait
// for this process, whatever state it is in. The file is opened by its handle only when a start
// of the user's is examined, for that moment (openFile). Where the kernel names no file of a file
// system by handle (ExecEventsMounts.h), its starts are not followed, but for the mount of the
// root folder, which a second group of the descriptor kind follows: that mount cannot be
// unmounted while anything runs, so what its queued events hold costs nothing.
//
// A thread of its own reads the events (ExecEventsReader.h): the starts of other users are let go
// there before any file is looked at; those whose process has ended already (whose user cannot be
// told) go to the owner's thread with their file alone (Record::ended); a start of the user's (the real user
// of the process, ExecEventsStarters.h) goes to the owner's thread as a record. Each start that finds the
// reader waiting wakes it, which the starting program pays for: after a read that took all there was, the
// reader lets a few milliseconds' starts gather before it waits again. It takes no more events at once than
// there are descriptors to spare, and keeps a bounded queue of records: what does not fit waits in the
// kernel's queue. A failure of the reader is a loss said once; it starts again, and after a few
// failures in a row it ends, saying that starts can no longer be followed.
//
// Threads: made, marked and ended on a thread with an event loop; the handlers run from it; the
// reader is joined when the object goes. openFile may be called from any thread.

#include "platform/LowLevelIO.h"

#include <QString>
#include <functional>
#include <memory>

namespace zuno::platform {

class ExecEventsPrivate;

// Tells the fanotify group to leave this program's own dynamic loader (that of nearly every
// program of the machine) out of its exec events: the kernel opens it for exec in nearly every
// program start, right after the program, so this halves what is read. Loaders of other roots
// still come; the owner knows them as part of the start they belong to.
void ignoreOwnLoader(int group);

class ExecEvents {
public:
    // The most records that wait for the owner's thread; each holds one descriptor (its pidfd).
    static constexpr int kMostQueued = 1024;

    // A file as the kernel names it: its file system's id (statfs's f_fsid) and its handle there
    // (name_to_handle_at's type and bytes). Empty where there is none.
    struct FileHandle {
        quint64 fileSystem = 0;
        int type = 0;
        QByteArray bytes;
        bool isEmpty() const { return bytes.isEmpty(); }
    };

    // One start of the user's: what was read of its process and of its file when it was examined.
    struct Record {
        qint64 process = 0; // its pid
        qint64 parent = 0;
        uint uid = 0; // the real user of the process when the event was read (see byThread)
        quint64 device = 0;
        quint64 inode = 0;    // 0 when the file was gone before it could be examined
        QString path;         // as it was started; without the kernel's mark when the file is gone
        bool deleted = false; // the file had no name any more
        bool script = false;  // the file starts with "#!": its interpreter's start follows
        // The user is that of a thread other than the main one, which may be under way to exec
        // (the process's user is known once it is done).
        bool byThread = false;
        // The process had ended and was reaped before the start was read: neither it nor its user
        // can be told (process, parent, uid and handle say nothing), only the file it started,
        // which a child it forked may run still.
        bool ended = false;
        FileHandle file;         // the program's file (openFile opens it)
        UniqueDescriptor handle; // the kernel's pidfd of the process
    };
    struct Options {
        // Not empty: only the tmpfs mounts at or below this folder are marked (each a file
        // system of its own), never anything else, and a mount at the folder itself stands for
        // the root folder's; the tests' choice.
        QString testFolder;
        // A test's fault: called at each turn of the reader, on its thread; what it throws fails
        // the reader as a failed poll does.
        std::function<void()> readerTurn;
    };
    // What went by unexamined since the last call.
    struct Losses {
        // The kernel's queue was full: it dropped starts and gives no count of them.
        bool overflowed = false;
        // Starts the reader counted itself, one each: the kernel could not make a descriptor for
        // one (and its process could not be found by its pid), a read failed, or a start's file
        // could not be opened while its process ran.
        quint64 lost = 0;
        // Starts whose process had ended before they were read, whose user cannot be told.
        quint64 unattributed = 0;
        // The reader's last failure (a failed poll, an exception), and whether it ended for good.
        QString failure;
        bool ended = false;
    };
    struct Handlers {
        // Before the records of one take go to record, one after another.
        std::function<void()> recordsCame;
        std::function<void(Record &record)> record;
        std::function<void(const Losses &losses)> dropped;
    };

    ExecEvents(uint uid, Handlers handlers, Options options);
    ~ExecEvents();
    ExecEvents(const ExecEvents &) = delete;
    ExecEvents &operator=(const ExecEvents &) = delete;

    // Whether the kernel gave a group that tells of starts; else failure() says why.
    bool isOpen() const;
    QString failure() const;
    // Adds the marks (and follows the mounts) or removes them all.
    void setMarked(bool marked);
    bool isMarked() const;
    // The started file of record, opened read-only for the caller to look at and close at once:
    // by its handle, else (the root folder's file system that names no file by handle) by its
    // path where the file there is still the one recorded; not open when neither can be had.
    UniqueDescriptor openFile(const Record &record) const;

private:
    std::unique_ptr<ExecEventsPrivate> d;
};

} // namespace zuno::platform
