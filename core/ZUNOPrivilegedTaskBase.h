#pragma once
// What the privileged tasks share: the run of their command as root. The command runs through
// "/bin/sh" with its standard input and output on the two-way stream of the start as root and
// its standard error through a named pipe that lives in a private folder (0700; the pipe
// 0600). The run ends with standard output; what standard error holds by then is read out
// first, and the exit status is never known. How the shell is started as root is each task's
// own step, handed to runAsRoot().

#include "core/ZUNOBaseTask.h"
#include "platform/LowLevelIO.h"
#include "platform/StreamPump.h"

#include <functional>
#include <memory>

namespace zuno::core {

class ZUNOPrivilegedTaskBase : public ZUNOBaseTask {
public:
    // Starts shell with shellArgs as root; on success *stdio is the two-way stream.
    using StartAsRoot =
        std::function<bool(const QString &shell, const QStringList &shellArgs, int *stdio, ZUNOError *error)>;

    ZUNOPrivilegedTaskBase(const QString &commandPath, const QStringList &args);
    ~ZUNOPrivilegedTaskBase() override;

    // The arguments of "/bin/sh": "-c", the script sending standard error to fifoPath (quoted
    // for the shell), an empty script name, the command path through the tool map, then the
    // arguments: every argument reaches the command as its own word, never parsed.
    QStringList argsWithStderr(const QString &fifoPath) const;

    // Queues data for the command's standard input during a run, written as the command takes
    // it while its output is read; nothing without data or outside a run.
    void writeDataToStdin(const QByteArray &data) override;
    // Ends a run that does not end by itself: closes our ends of the command's streams, so the
    // run returns with the output so far; the command reads end of file on its standard input
    // and gets a broken pipe at its next write. Only from the thread that runs the task (a
    // timer of its event loop, which the run serves). Answers true.
    bool cancel() override;

protected:
    // The run: makes the named pipe (else error 1101 "Unable to capture error output for
    // operation: '<command>' (error = <errno>)"), starts the shell through startAsRoot, queues
    // input (then ends standard input; without input it stays open for prompts) and reads the
    // output to its end. The pipe and the stream are gone afterwards in every case. false when
    // the pipe could not be made or the shell was not started (startAsRoot's error).
    bool runAsRoot(const StartAsRoot &startAsRoot, const std::optional<QByteArray> &input, ZUNOError *error);
    // The privileged tasks' killProcess: ends the process pid() with "/bin/kill" "-9" <pid>,
    // started through startAsRoot without an error, after closing this task's output, and
    // returns once the kill has ended (its stream closed; at most 30 s); nothing while pid()
    // is negative.
    void killProcessAsRoot(const StartAsRoot &startAsRoot);
    // Called with the reason when a write to the command's standard input fails.
    void setStdinErrorHandler(platform::StreamPump::StdinErrorHandler handler);

    void closeStdout() override;
    void closeStderr() override;
    void waitForOutput(int timeoutMs) override;
    void waitForOutputServingEvents() override;

private:
    bool makeFifo();
    QString fifoPath() const;
    void finishRun();
    platform::StreamPump::OutputHandler outputHandler();

    QString m_fifoFolder;
    platform::UniqueDescriptor m_fifo;
    // The two-way stream (standard input and output) and the named pipe (standard error)
    // while a run goes on.
    std::unique_ptr<platform::StreamPump> m_streams;
    platform::StreamPump::StdinErrorHandler m_stdinErrorHandler;
};

} // namespace zuno::core
