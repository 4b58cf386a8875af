#pragma once
// The starts and ends of the user's applications (ApplicationClassifier decides what is one),
// from the kernel's process connector (fork, exec, user-change and exit events; it takes root to
// listen) or else from a poller that lists /proc at an interval and reads only the processes it
// has not seen.
// The connector's first events after a quiet spell are read at once; while more keep coming,
// they are read together every 250 ms, and every exec among them is looked at. Who ran each
// process is known from the events themselves: a table of every process's real user and parent,
// read from /proc when the connector is opened (and again after events were lost), follows the
// forks and the changes of user, so a process is the user's whatever became of its parent, and a
// set-uid program counts as the user who started it. A process that still runs the program its
// exec started is read from /proc. The program of one that has ended, or exec'd again, by then
// is named by the kernel's records of the execs (ExecRecords.h), and its cgroup is its parent's
// (what it had at its fork) while the parent runs: such an application is told launched, as
// having ended, and then terminated. Where the records cannot be had, a program that no longer
// runs is not looked at; the poller sees only what runs at one of its turns.
// A launch names the process it was examined as (Workspace::setLaunchedProcess): what acts on it
// later reaches that process only.
// A process seen while it still runs its parent's executable (between fork and exec) is read
// again at the next turns. A pid that comes back with another start time is an end and a
// start. The applications that run when it is made are known without events.
//
// Threads: made and used on a thread with an event loop; the handlers run from it.

#include "platform/linux/ApplicationClassifier.h"

#include <QVariantList>
#include <functional>
#include <memory>

namespace zuno::platform {

class ProcessEventsPrivate;

// The kernel's process connector bound and subscribed (it takes root), non-blocking, with a
// socket filter that lets through only exec events and, for a process (not a thread), its fork,
// its changes of user and its exit: threads' starts and ends and the other events stay in the
// kernel. -1 when it cannot be (errno says why).
int openProcessConnector();

class ProcessEvents {
public:
    enum class Backend { Automatic, Poller };
    struct Handlers {
        std::function<void(const QVariantMap &application)> launched;
        std::function<void(const QVariantMap &application)> terminated;
        // Launches may have gone unseen: the kernel dropped some of its records of the execs or
        // of its process events, as reason says (with their count where the kernel gives it).
        // Told once per loss, after the user's processes that had not been looked at were.
        std::function<void(const QString &reason)> missed;
    };
    ProcessEvents(Handlers handlers, applications::ApplicationClassifier classifier,
                  Backend backend = Backend::Automatic, int pollIntervalMs = 1000);
    ~ProcessEvents();
    ProcessEvents(const ProcessEvents &) = delete;
    ProcessEvents &operator=(const ProcessEvents &) = delete;

    // Whether the process connector serves (else the poller).
    bool usesConnector() const;
    // What this watch cannot see, the connector or the exec records being refused, as a clause
    // ("the kernel refused ...: a program that ..."); empty when it has both.
    QString limits() const;
    // The running applications, oldest first.
    QVariantList applications() const;
    const applications::ApplicationClassifier &classifier() const;

private:
    std::unique_ptr<ProcessEventsPrivate> d;
};

} // namespace zuno::platform
