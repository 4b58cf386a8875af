#pragma once
// Every program start of one user, as the kernel tells it after the fact: a fanotify group of the
// notification class whose marks ask for FAN_OPEN_EXEC on each file system programs can be run
// from (each superblock once, or its mounts where the kernel refuses a file system's mark),
// followed as mounts come and go. Nothing waits on this process: the kernel queues each start in
// a queue of its own bound and goes on; when the queue is full it drops starts and says so
// (FAN_Q_OVERFLOW).
//
// Each event carries a descriptor of the file that was started and a pidfd of the process that
// started it, which the kernel makes from its own reference to that process, taken at the start
// (FAN_REPORT_PIDFD): never another process that took the id since, and none at all once that
// process has ended and was reaped. A thread of its own reads the events, so that a file system
// whose server answers slowly (the kernel opens the file as the event is read) delays the reading
// alone: the starts of other users, and those whose process has ended already (whose user cannot
// be told), are let go there; a start of the user's (the real user of the process, asked of its
// pidfd where the kernel answers that, else read from its /proc entry while its pidfd shows it
// still there) goes to the owner's thread as a record. Each start that finds the reader waiting
// wakes it, which the starting program pays for: after a read that took all there was, the reader
// lets a few milliseconds' starts gather before it waits again. It takes no more events at once
// than there are descriptors to spare, and keeps a bounded queue of records: what does not fit
// waits in the kernel's queue.
//
// Threads: made, marked and ended on a thread with an event loop; the handlers run from it. The
// queue's lock is held only to add records or take them all.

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
    // The most records that wait for the owner's thread; each holds two descriptors.
    static constexpr int kMostQueued = 1024;

    // One start of the user's.
    struct Record {
        qint64 process = 0; // its pid
        qint64 parent = 0;
        uint uid = 0; // the real user of the process when the event was read (see byThread)
        quint64 device = 0;
        quint64 inode = 0;
        QString path;         // as it was started; without the kernel's mark when the file is gone
        bool deleted = false; // the file had no name any more
        bool script = false;  // the file starts with "#!": its interpreter's start follows
        // The user is that of a thread other than the main one, which may be under way to exec
        // (the process's user is known once it is done).
        bool byThread = false;
        UniqueDescriptor file;   // the program's file as the start opened it
        UniqueDescriptor handle; // the kernel's pidfd of the process
    };
    struct Options {
        // Not empty: only the tmpfs mounts at or below this folder are marked (each a file
        // system of its own), never anything else; the tests' choice.
        QString testFolder;
    };
    struct Handlers {
        // Before the records of one take go to record, one after another.
        std::function<void()> recordsCame;
        std::function<void(Record &record)> record;
        // Since the last call: starts that went unexamined (the kernel's queue overflowed, a read
        // failed for want of descriptors or memory), and starts whose process had ended before
        // its event was read, whose user cannot be told.
        std::function<void(quint64 lost, quint64 unattributed)> dropped;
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

private:
    std::unique_ptr<ExecEventsPrivate> d;
};

} // namespace zuno::platform
