#pragma once
// One background worker that runs the functions handed to it one after another, in the
// order they were handed in, on a thread of its own with an event loop (so a function may
// start timers or asynchronous calls that finish there).
//
// Threads: async() may be called from any thread. The destructor runs what is still queued,
// then ends the worker; call it from any thread but the worker's own.

#include "platform/QueuedCall.h"

#include <QObject>
#include <QThread>
#include <functional>

namespace zuno::platform {

class SerialExecutor {
public:
    SerialExecutor();
    ~SerialExecutor();
    SerialExecutor(const SerialExecutor &) = delete;
    SerialExecutor &operator=(const SerialExecutor &) = delete;

    // Queues fn behind everything queued before it; never waits.
    void async(std::function<void()> fn);
    // Whether the calling thread is the worker.
    bool isWorkerThread() const;

private:
    QThread m_thread;
    QueuedCallReceiver *m_context; // lives on m_thread; deleted there when it ends
};

} // namespace zuno::platform
