#pragma once
// The client programs' process runner. A run starts one child from an argument list
// (element 0 the program, through the tool map; the rest its arguments, never a shell),
// optionally answers it on standard input, collects its output as text, whole or chunk by
// chunk, waits for it and reports a non-zero exit status as an error in ZUNOTaskErrorDomain
// (code = status, no description) while still returning the output. Every output text comes
// back stripped of white space and newlines at both ends. What a run keeps of the output is
// bounded by platform::KeptOutput's limit (64 Mi characters), as a core task's is: a run
// whose output went past it returns the first part and fills the error with
// ZUNOTaskOutputCutCode, which says so, over any status; streamed chunks still arrive whole.
//
// Threads: every run is synchronous on the calling thread, which keeps serving its event
// loop while it waits; callbacks (the delegate, writeToConsole, logError) arrive on that
// thread, and so can a terminate() from a timer or a D-Bus call served meanwhile. A runner
// serves one run at a time; terminate, suspend, resume and terminationStatus act on the run
// in progress only (from a callback or from code served while it waits). cancel() alone may
// come from any thread, while the runner lives.
//
// Subclasses fill in three hooks: setupEnvironment (the child's environment), writeToConsole
// and logError. The agent's ZBLocalTask is one.

#include "platform/KeptOutput.h"
#include "platform/ZUNOError.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

namespace zuno::platform {
class ChildProcess;
}

namespace zuno::agent {

class ZUNOTaskDelegate;

inline const QString ZUNOTaskErrorDomain = QStringLiteral("com.zunosoftware.task.errors");
// The code of the error when the child could not be started at all (there is no status).
inline constexpr qint64 ZUNOTaskStartFailedCode = -1;
// The code of the error when the output went past the bound (no status is that high).
inline constexpr qint64 ZUNOTaskOutputCutCode = 1101;

class ZUNOTask {
public:
    ZUNOTask();
    virtual ~ZUNOTask();
    ZUNOTask(const ZUNOTask &) = delete;
    ZUNOTask &operator=(const ZUNOTask &) = delete;

    // The main run with standard error held apart and console output off. A null answer
    // writes nothing; the child's standard input is closed at once either way (after
    // "answer\n" when there is one), so a child that reads it never waits.
    QString execute(const QStringList &arguments, ZUNOError *error = nullptr);
    QString execute(const QStringList &arguments, const QString &answer, ZUNOError *error);
    // The main run. ignoreStderr keeps standard error apart: it reaches the result only while
    // streaming; otherwise both streams arrive mixed in one pipe. Streaming is on when
    // writeToConsole is set or the delegate responds to taskReadString; each chunk goes to
    // the result, then writeToConsole, then the delegate. A child that cannot be started
    // logs "Error executing command: <list>" (verbose), fills the error with
    // ZUNOTaskStartFailedCode and returns "". (A subclass that overrides it brings the other
    // forms back with `using ZUNOTask::execute;`.)
    virtual QString execute(const QStringList &arguments, const QString &answer, ZUNOError *error,
                            bool ignoreStderr, bool writeToConsole);

    // The list run by "/usr/bin/su" "-l" user "-c" and the list as one shell command text.
    QString executeAsUser(const QStringList &arguments, const QString &user, ZUNOError *error = nullptr);
    // Standard output only; standard error goes to ours. A child still running strictly more
    // than timeoutSeconds after its start is sent the terminate signal and the run logs
    // "Exception Encountered: The timeout was reached before the command finished executing."
    // and fills the error with the child's termination status (the signal's number); one
    // that outlives the signal by a second is killed. A child that ends in time gives no
    // error, whatever its status.
    QString executeWithTimeout(const QStringList &arguments, qint64 timeoutSeconds,
                               ZUNOError *error = nullptr);
    // The file's bytes as standard input (standard error held apart); the file is deleted
    // afterwards in every case. A failure to read the file or start the child logs
    // "Exception Encountered: <reason>" and gives "" without an error.
    QString executeWithStdinFromFile(const QStringList &arguments, const QString &path,
                                     ZUNOError *error = nullptr);
    // Starts the child and forgets it: its output goes to our standard output and error, and
    // it is reaped when it ends. A failure logs "Error executing command [<list>] <reason>".
    void executeInBackground(const QStringList &arguments);
    // The output parsed as a property list of any format; an invalid QVariant when it is none.
    QVariant executeReturningPlist(const QStringList &arguments, ZUNOError *error = nullptr);

    // Signals to the child of the run in progress (terminate, stop, continue); nothing between runs.
    void terminate();
    // The terminate signal to the child of the run in progress, from any thread; a cancel that
    // comes before the child has started ends it as it starts. It holds until the run ends, so
    // a cancel between two runs ends the next one. The run returns as for any child that ended
    // on the signal (executeWithTimeout logs nothing for it).
    void cancel();
    void suspend();
    void resume();
    // The exit status of the run in progress once its child has ended; 0 otherwise.
    int terminationStatus() const;
    // The process id of the last child started by a main run; it stays after the run.
    qint32 processId() const { return m_processId; }
    // Stops reading both output streams of the run in progress; its collected output stays.
    void closeHandles();

    ZUNOTaskDelegate *delegate() const { return m_delegate; }
    void setDelegate(ZUNOTaskDelegate *delegate) { m_delegate = delegate; } // not owned

protected:
    // Called before every start, after the argument list is known: a subclass chooses the
    // child's environment here with setEnvironment. The base leaves the child ours.
    virtual void setupEnvironment() {}
    // Each chunk while console output is on. The base writes it and a newline to our
    // standard output and flushes it.
    virtual void writeToConsole(const QString &text);
    // Failure texts; verbose tells whether they belong on the console only in verbose mode.
    // The base does nothing.
    virtual void logError(const QString &message, bool verbose);

    // The whole environment ("NAME=value" entries) of the next child.
    void setEnvironment(const QStringList &entries) { m_environment = entries; }

private:
    bool startChild(const QStringList &arguments, bool mergeStderr, QString *reason);
    // The child of the run, which the run no longer holds; the caller lets it go.
    std::shared_ptr<platform::ChildProcess> takeChild();
    // Feeds the started child its input (then closes its standard input), collects its
    // output, waits for it and reports a non-zero status.
    QString finishRun(const std::optional<QByteArray> &input, bool streaming, ZUNOError *error);
    QString collectOutput(bool streaming);
    // The error of a run whose output was cut, over the one given.
    void reportCut(ZUNOError *error) const;
    void deliverChunk(const QString &text);
    void waitForChild();
    void endRun();

    // The child of the run in progress, which cancel() reaches from other threads: changed
    // only by the running thread, and then with m_taskMutex held. A cancel signals the child
    // after the lock, through a handle of its own.
    std::shared_ptr<platform::ChildProcess> m_task;
    std::mutex m_taskMutex;
    std::atomic<bool> m_cancelRequested{false};
    // The program of the run in progress, as the caller named it.
    QString m_program;
    platform::KeptOutput m_output;
    bool m_writeToConsole = false;
    qint32 m_processId = 0;
    std::optional<int> m_terminationStatus;
    std::optional<QStringList> m_environment;
    ZUNOTaskDelegate *m_delegate = nullptr;
};

} // namespace zuno::agent
