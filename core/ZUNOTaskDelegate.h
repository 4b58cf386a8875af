#pragma once
// Receives what a running task prints, on the thread that runs it; every method is optional.

#include <QString>

namespace zuno::core {

class ZUNOBaseTask;

class ZUNOTaskDelegate {
public:
    virtual ~ZUNOTaskDelegate() = default;
    // One decoded chunk of standard output or standard error.
    virtual void taskReceivedStdout(ZUNOBaseTask &task, const QString &chunk);
    virtual void taskReceivedStderr(ZUNOBaseTask &task, const QString &chunk);
    // One complete line of either stream, without its separator.
    virtual void taskReceivedLine(ZUNOBaseTask &task, const QString &line);
};

} // namespace zuno::core
