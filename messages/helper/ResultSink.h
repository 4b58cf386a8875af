#pragma once
// Where a zunoHelper window reports the run's result: printed on standard output with no
// newline, and the same number as the exit status. The process's sink ends the event loop
// with that status; tests install a sink that records the result instead.

#include <QString>

namespace zuno::helper {

class ResultSink {
public:
    virtual ~ResultSink() = default;
    // Reports printed (nothing when it is empty) and status. Only the first result of a run
    // counts: a time-out that fires while a click is reported changes nothing.
    virtual void finish(const QString &printed, int status) = 0;

    // The process's sink unless a test installed another.
    static ResultSink &instance();
    // Installs a sink for the process; nullptr restores the process's. Not owned.
    static void install(ResultSink *sink);
};

// Writes text on standard output as it is, with no newline, at once.
void printResult(const QString &text);

} // namespace zuno::helper
