#pragma once
// The one way the system starts a program. A child process whose standard streams are ours
// (three pipes, a two-way socket, /dev/null, or this process's own), driven from the calling thread: pump()
// waits for the streams with a bounded wait and hands each chunk of output to the caller there, so callbacks
// never come from another thread.
//
// Every child starts with the same hygiene: no descriptor of ours beyond its three streams,
// no blocked signal and default handling of every signal, and, when this process runs
// elevated, the clean environment (ProcessRights.h). A child stays a child of this process
// for its whole run (never handed to init by a double fork), so a program that checks its
// parent, such as pkexec, finds a live one. One reaper thread per process reaps the children
// whose objects went while they still ran, so none is left a zombie.

#include "platform/StreamPump.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace zuno::platform {

class ChildProcess {
public:
    using Channel = StreamPump::Channel;
    using OutputHandler = StreamPump::OutputHandler;
    using StdinErrorHandler = StreamPump::StdinErrorHandler;
    // What each output pipe is asked to hold (a hint the system may refuse): a fast writer runs
    // ahead between our reads.
    static constexpr int kOutputPipeBytes = 1024 * 1024;

    // How the child's standard streams are connected.
    enum class Stdio {
        Pipes,      // a pipe each for stdin, stdout and stderr
        SocketPair, // stdin and stdout one two-way socket (takeStream()); stderr is ours
        DevNull,    // stdin and stdout /dev/null; stderr is ours
        Null,       // all three /dev/null: nothing of ours, for a child that outlives its starter
        Inherit,    // all three ours as they are, as system(3) gives them; nothing to pump
    };

    struct Options {
        // The child's working folder; empty keeps ours.
        QString workingDirectory;
        Stdio stdio = Stdio::Pipes;
        // The child leads a process group of its own, and terminate() signals the whole
        // group, so commands it started in the background end with it.
        bool processGroup = false;
        // The child gets the clean environment even when this process is not elevated.
        bool cleanEnvironment = false;
        // NAME=value entries set in the child's environment on top of the rest.
        QStringList extraEnvironment;
        // When not empty, the child's whole environment in place of ours or the clean one.
        QStringList environment;
        // Kept alive until the child has ended, also after this object went (the reaper
        // drops it then): what the child still needs from us, such as a folder to remove. It
        // is let go with no lock of the child's or the reaper's held.
        std::shared_ptr<void> keepUntilExit;
    };

    ChildProcess();
    // Closes our ends of the streams; a child that still runs is reaped once it ends.
    ~ChildProcess();
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    // Starts program (argv[0] = program) in workingDirectory when it is not empty.
    bool start(const QString &program, const QStringList &args, const QString &workingDirectory,
               QString *errorText = nullptr);
    // The same with options; errorText says why the program could not be started.
    bool start(const QString &program, const QStringList &args, const Options &options,
               QString *errorText = nullptr);
    qint64 pid() const;

    // Our end of the two-way socket of Stdio::SocketPair, handed to the caller, who closes it.
    int takeStream();

    bool isOutputOpen(Channel channel) const;
    void closeOutput(Channel channel);
    // Waits at most timeoutMs for output or for room in the stdin pipe, then reads one
    // chunk from each ready output and writes what stdin takes of the queued input.
    void pump(int timeoutMs, const OutputHandler &handler);
    // The same while serving the calling thread's event loop; terminate() ends the wait too.
    void pumpServingEvents(int timeoutMs, const OutputHandler &handler);

    // Queues data for standard input; it is written as the child takes it, never blocking.
    void writeToStdin(const QByteArray &data);
    // Closes standard input once the queued data is written.
    void closeStdinWhenWritten();
    // Called with the reason when writing to standard input fails (the child closed it);
    // the queued data is dropped then.
    void setStdinErrorHandler(StdinErrorHandler handler);

    // Waits for the child to end: its exit status, or the number of the signal that ended it.
    int waitForExit();
    bool endedBySignal() const;
    // True once the child has ended, before or after waitForExit(); never reaps it.
    bool hasExited() const;
    // Sends the terminate signal when the child still runs (to its whole group with
    // Options::processGroup); safe from any thread, never reaches a process that merely
    // reuses the child's id.
    void terminate();
    // True once terminate() was called.
    bool terminateRequested() const;
    // Sends the kill signal the same way, for a child that ignored terminate().
    void kill();
    // Stops the child, and lets a stopped child go on, the same way; nothing once it has
    // ended. Its output waits in the pipes meanwhile.
    void suspend();
    void resume();

    // Waits until the process pid (not necessarily a child of ours) has ended, or timeoutMs
    // passed (-1: no limit); true when it has ended.
    static bool waitForProcessEnd(qint64 pid, int timeoutMs = -1);

    // A process (not necessarily a child of ours) held from the moment the watch is made, so
    // that a later wait sees that very process end, even when its id was reused meanwhile.
    class ProcessWatch {
    public:
        explicit ProcessWatch(qint64 pid);
        ~ProcessWatch();
        ProcessWatch(const ProcessWatch &) = delete;
        ProcessWatch &operator=(const ProcessWatch &) = delete;
        // Waits until the process has ended or timeoutMs passed (-1: no limit); true when it
        // has ended. Without a handle on the process (an old kernel) it asks for the id now
        // and then.
        bool waitForEnd(int timeoutMs = -1);
        // Sends signalNumber (0: only asks whether it still lives) to the process held;
        // false when there is no handle on it, it has ended, or the signal was refused.
        // Never falls back to the bare id, which may belong to another process by now.
        bool signal(int signalNumber);

    private:
        qint64 m_pid;
        int m_handle = -1;
        bool m_goneAtStart = false;
    };
    // Replaces this process by program with the same hygiene as a started child (its own
    // standard streams kept). Returns only when that fails, with the reason.
    static QString replaceCurrentProcess(const QString &program, const QStringList &args);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace zuno::platform
