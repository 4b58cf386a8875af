#pragma once
// A snapshot of the computer's processes that this process may examine: each with its
// executable's path and identity, its effective and real user and its start time, so that a
// later action can make sure it still meets the same process.

#include <QList>
#include <QString>
#include <sys/types.h>

namespace zuno::platform {

struct ProcessIdentity {
    quint64 device = 0;    // of the executable file
    quint64 inode = 0;     // of the executable file
    quint64 startTime = 0; // in clock ticks since boot
    bool operator==(const ProcessIdentity &) const = default;
};

struct ProcessEntry {
    qint64 pid = 0;
    uint uid = 0; // effective
    QString path; // the executable; without the kernel's mark when the file is gone
    bool deleted = false;
    ProcessIdentity identity;
    qint64 parentPid = 0;
    uint realUid = 0; // who ran it: a set-uid program's differs from uid
};

class ProcessTable {
public:
    virtual ~ProcessTable() = default;
    // Every process whose executable's path can be read (one whose file cannot be looked at,
    // on another user's FUSE mount, with no device and inode); false when the table cannot be
    // read.
    virtual bool snapshot(QList<ProcessEntry> &entries) const = 0;

    // The kernel's table; a process that cannot be examined is left out.
    static const ProcessTable &system();
};

} // namespace zuno::platform
