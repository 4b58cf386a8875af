#pragma once
// The starts and ends of the user's applications (ApplicationClassifier decides what is one).
//
// With root's rights every start of the user's is held by the kernel until it has been looked at
// (ExecHold.h), while launches are watched (setWatching). Each start's record is taken on this
// thread once the start was let go: the loader the kernel opens for a program is the same start,
// and a script is seen as the interpreter whose start follows. A program that may be an
// application (a cheap look: its user and path, its cgroup only when they leave it open; its
// parent's cgroup once it has ended) is awaited until its process runs it (the held file is its
// executable), never blocking: it is then examined with its start time and told launched, and
// what acts on it later reaches it through the pidfd taken while it was held (HeldProcesses.h).
// One that has ended by then, or execs again, or after about a second still runs something else,
// is told launched as having ended, and then terminated. A told application has ended when its
// pidfd says so or its process execs again. Starts that went unexamined (a queue was full) are
// told to missed, at most once a minute, after the user's applications were read again from
// /proc. A stalled answering is told to stalled: every start was let go and no more are held.
//
// Without root's rights, or where the kernel refuses to hold starts, a poller lists /proc at an
// interval and reads only the processes it has not seen: a process seen while it still runs its
// parent's executable (between fork and exec) is read again at the next turns, and a pid that
// comes back with another start time is an end and a start.
//
// A launch names the process it was examined as (Workspace::setLaunchedProcess). The
// applications that run when it is made, and when watching starts, are known without events.
//
// Threads: made and used on a thread with an event loop; the handlers run from it.

#include "platform/linux/ApplicationClassifier.h"
#include "platform/linux/ExecHold.h"

#include <QVariantList>
#include <functional>
#include <memory>

namespace zuno::platform {

class ProcessEventsPrivate;

class ProcessEvents {
public:
    enum class Backend { Automatic, Poller };
    struct Handlers {
        std::function<void(const QVariantMap &application)> launched;
        std::function<void(const QVariantMap &application)> terminated;
        // Launches may have gone unseen, as reason says; told after the user's running
        // applications that had not been looked at were.
        std::function<void(const QString &reason)> missed;
        // Program starts are no longer held: the answering stood still and every start was let
        // go, as reason says.
        std::function<void(const QString &reason)> stalled;
    };
    // held: the choices of a test (its own tmpfs, a stall) for the held starts.
    ProcessEvents(Handlers handlers, applications::ApplicationClassifier classifier,
                  Backend backend = Backend::Automatic, int pollIntervalMs = 1000,
                  ExecHold::Options held = {});
    ~ProcessEvents();
    ProcessEvents(const ProcessEvents &) = delete;
    ProcessEvents &operator=(const ProcessEvents &) = delete;

    // Whether starts are held (else the poller serves).
    bool holdsExecs() const;
    // What this watch cannot see, as a clause ("program starts cannot be held ...: a program
    // that ..."); empty when starts are held.
    QString limits() const;
    // Holds starts while watching; when it starts watching, the running applications are read
    // afresh. The poller watches always.
    void setWatching(bool watching);
    // The running applications, oldest first.
    QVariantList applications() const;
    const applications::ApplicationClassifier &classifier() const;

private:
    std::unique_ptr<ProcessEventsPrivate> d;
};

} // namespace zuno::platform
