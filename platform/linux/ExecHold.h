#pragma once
// Every program start of one user held by the kernel until it has been looked at: a fanotify
// group of the content class whose marks ask for FAN_OPEN_EXEC_PERM on each file system programs
// can be run from (each superblock once, or its mounts where the kernel refuses a file system's
// mark), followed as mounts come and go. An exec waits in the kernel until it is answered.
//
// One thread of its own answers and does nothing else: no allocation, no lock, no log, no Qt, so
// that nothing in this process can keep another program's start waiting. For an exec of another
// user it answers at once. For one of the user's (the real user of the very thread that execs: a
// set-uid program counts as its user's, a thread that alone became the user as that user's) it
// first takes, while the exec is held, a pidfd of the process and the path the file has now (a
// rename or removal after the answer changes neither); then it answers and hands the record,
// with the descriptor of the file that is exec'd, to the owner's thread through a pipe. A record
// that finds the pipe full is dropped (its descriptors closed) and counted, as a queue overflow
// of the kernel is.
//
// A second thread watches the first: when starts wait while the answering has not moved on for
// kStallBoundMs, it takes the marks away, lets every start go that is held or waits, and lets go
// of the group (which lets the kernel allow whatever else it held); the owner is told once. A
// hold that is not marked holds nothing; the hold removes its marks before it stops its threads.
//
// Threads: made, marked and ended on a thread with an event loop; the handlers run from it.

#include "platform/LowLevelIO.h"

#include <QString>
#include <functional>
#include <memory>

namespace zuno::platform {

class ExecHoldPrivate;

// Tells the fanotify group to leave this program's own dynamic loader (that of nearly every
// program of the machine) out of its exec events: the kernel opens it for exec in nearly every
// program start, right after the program, so this halves what is held and answered. Loaders
// of other roots still come; the owner knows them as part of the start they belong to.
void ignoreOwnLoader(int group);

class ExecHold {
public:
    // How long the answering may stand still with starts waiting before the hold lets them go.
    static constexpr int kStallBoundMs = 4000;

    // One held start of the user's, as it was while the kernel held it.
    struct Record {
        qint64 thread = 0;  // the thread that exec'd
        qint64 process = 0; // its thread group: the process's pid once the exec is done
        qint64 parent = 0;
        uint uid = 0; // the real user of the thread that exec'd
        quint64 device = 0;
        quint64 inode = 0;
        QString path;            // without the kernel's mark when the file is gone
        bool deleted = false;    // the file had no name any more
        UniqueDescriptor file;   // the program's file as the exec opened it
        UniqueDescriptor handle; // a pidfd of the process; closed when none could be had
    };
    struct Options {
        // Not empty: only the tmpfs mounts at or below this folder are marked (each a file
        // system of its own), never anything else; the tests' choice.
        QString testFolder;
        // Not empty: the answering stops at the first start of a file of this name and lets
        // the watch release the hold (the tests of the release).
        QString stallName;
        // The size asked for the pipe of records.
        int pipeBytes = 1024 * 1024;
    };
    struct Handlers {
        // Before the records of one read of the pipe go to record, one after another.
        std::function<void()> recordsCame;
        std::function<void(Record &record)> record;
        // Starts of the user's that went unexamined since the last call: records that found
        // the pipe full, overflows of the kernel's queue.
        std::function<void(quint64 count)> dropped;
        // The answering stood still: every start was let go and the hold holds nothing more.
        std::function<void(const QString &reason)> stalled;
    };

    ExecHold(uint uid, Handlers handlers, Options options);
    ~ExecHold();
    ExecHold(const ExecHold &) = delete;
    ExecHold &operator=(const ExecHold &) = delete;

    // Whether the kernel gave a group that may hold starts; else failure() says why.
    bool isOpen() const;
    QString failure() const;
    // Adds the marks (and follows the mounts) or removes them all.
    void setMarked(bool marked);
    bool isMarked() const;

private:
    std::unique_ptr<ExecHoldPrivate> d;
};

} // namespace zuno::platform
