#pragma once
// The starts and ends of the user's applications (ApplicationClassifier decides what is one).
//
// With root's rights every start of the user's is told by the kernel after the fact
// (ExecEvents.h), while launches are watched (setWatching); nothing waits on this process. Each
// start's record is taken on this thread: the loader the kernel opens for a program is the same
// start, and a script is seen as the interpreter whose start follows. A program that may be an
// application (a cheap look: its user and path, its cgroup only when they leave it open; its
// parent's cgroup once it has ended) is awaited until its process runs it (the started file is
// its executable), never blocking: it is then examined with its start time and told launched, and
// what acts on it later reaches it through the pidfd the kernel made at its start
// (HeldProcesses.h). One that has ended by then, or execs again, or after about a second still
// runs something else, is told launched as having ended, and then terminated. A told application
// has ended when its pidfd says so or its process execs again. Starts that went unexamined (the
// kernel's queue was full, which it says without a count; those the reader counted; a failure of
// the reader) are told to missed, at most once a minute, after the user's applications were read
// again from /proc; starts whose process had ended before they were read (whose user is unknown)
// are counted, and told with a loss, or to unattributed at most once a minute.
//
// Without root's rights, or where the kernel refuses to tell of starts, a poller lists /proc at an
// interval and reads only the processes it has not seen: a process seen while it still runs its
// parent's executable (between fork and exec) is read again at the next turns, and a pid that
// comes back with another start time is an end and a start.
//
// A launch names the process it was examined as (Workspace::setLaunchedProcess). The
// applications that run when it is made, and when watching starts, are known without events.
//
// Threads: made and used on a thread with an event loop; the handlers run from it.

#include "platform/linux/ApplicationClassifier.h"
#include "platform/linux/ExecEvents.h"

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
        // Starts whose process had ended before they were read, whose user is unknown (most are
        // other users' short runs), as reason counts them; told when no loss took them along.
        std::function<void(const QString &reason)> unattributed;
    };
    // exec: the choices of a test (its own tmpfs) for the kernel's exec events.
    ProcessEvents(Handlers handlers, applications::ApplicationClassifier classifier,
                  Backend backend = Backend::Automatic, int pollIntervalMs = 1000,
                  ExecEvents::Options exec = {});
    ~ProcessEvents();
    ProcessEvents(const ProcessEvents &) = delete;
    ProcessEvents &operator=(const ProcessEvents &) = delete;

    // Whether the kernel's exec events serve (else the poller).
    bool followsExecEvents() const;
    // What this watch cannot see, as a clause ("program starts cannot be followed ...: a program
    // that ..."); empty when the kernel's exec events serve.
    QString limits() const;
    // Follows the kernel's exec events while watching; when it starts watching, the running
    // applications are read afresh. The poller watches always.
    void setWatching(bool watching);
    // The running applications, oldest first.
    QVariantList applications() const;
    const applications::ApplicationClassifier &classifier() const;

private:
    std::unique_ptr<ProcessEventsPrivate> d;
};

} // namespace zuno::platform
