#pragma once
// Receives the callbacks of a ZUNOTask run, on the thread that runs it; every method is
// optional. The runner does not own its delegate.

#include <QString>

namespace zuno::agent {

class ZUNOTask;

class ZUNOTaskDelegate {
public:
    virtual ~ZUNOTaskDelegate() = default;

    // Once per run, when the child has started and task.processId() holds its id.
    virtual void taskStartedProcess(ZUNOTask & /*task*/) {}

    // A delegate that takes output chunks answers true here: its runs then stream, handing it
    // every non-empty chunk of both output streams as it arrives.
    virtual bool respondsToTaskReadString() const { return false; }
    virtual void taskReadString(ZUNOTask & /*task*/, const QString & /*chunk*/) {}
};

} // namespace zuno::agent
