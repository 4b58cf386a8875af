#pragma once
// The starts and ends of the user's applications (ApplicationClassifier decides what is one),
// from the kernel's process connector (exec and exit events; it takes root to listen) or else
// from a poller that lists /proc at an interval and reads only the processes it has not seen.
// The connector's first events after a quiet spell are read at once; while more keep coming,
// they are read together every 250 ms, and every exec among them is looked at. A process that
// still runs the program is read from /proc. The program of one that has ended, or exec'd
// again, by then is named by the kernel's records of the execs (ExecRecords.h), and its user
// and cgroup are those of the process itself while it runs on, else of the parent its exit
// event names (what it had at its fork): such an application is told launched and then
// terminated. Where the records cannot be had, a program that no longer runs is not looked at;
// the poller sees only what runs at one of its turns.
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
// socket filter that lets only exec events and the exits of processes (a thread group's leader)
// through: forks, threads' ends and the other events stay in the kernel. -1 when it cannot be.
int openProcessConnector();

class ProcessEvents {
public:
    enum class Backend { Automatic, Poller };
    struct Handlers {
        std::function<void(const QVariantMap &application)> launched;
        std::function<void(const QVariantMap &application)> terminated;
    };
    ProcessEvents(Handlers handlers, applications::ApplicationClassifier classifier,
                  Backend backend = Backend::Automatic, int pollIntervalMs = 1000);
    ~ProcessEvents();
    ProcessEvents(const ProcessEvents &) = delete;
    ProcessEvents &operator=(const ProcessEvents &) = delete;

    // Whether the process connector serves (else the poller).
    bool usesConnector() const;
    // The running applications, oldest first.
    QVariantList applications() const;
    const applications::ApplicationClassifier &classifier() const;

private:
    std::unique_ptr<ProcessEventsPrivate> d;
};

} // namespace zuno::platform
