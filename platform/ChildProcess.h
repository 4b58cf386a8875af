#pragma once
// A child process whose standard input, output and error are pipes of ours. It is driven
// from the calling thread: pump() waits for the pipes with a bounded wait and hands each
// chunk of output to the caller there, so callbacks never come from another thread.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace zuno::platform {

class ChildProcess {
public:
    enum class Channel { Stdout, Stderr };
    // One chunk of output, valid only during the call; an empty chunk means that channel
    // reached end of file.
    using OutputHandler = std::function<void(Channel channel, const QByteArray &data)>;
    using StdinErrorHandler = std::function<void(const QString &message)>;

    ChildProcess();
    // Closes the pipes; a child that still runs is reaped once it ends, never left a zombie.
    ~ChildProcess();
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    // Starts program (argv[0] = program) in workingDirectory when it is not empty.
    bool start(const QString &program, const QStringList &args, const QString &workingDirectory,
               QString *errorText = nullptr);
    qint64 pid() const;

    bool isOutputOpen(Channel channel) const;
    void closeOutput(Channel channel);
    // Waits at most timeoutMs for output or for room in the stdin pipe, then reads one
    // chunk from each ready output and writes what stdin takes of the queued input.
    void pump(int timeoutMs, const OutputHandler &handler);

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
    // Sends the terminate signal when the child still runs; safe from any thread.
    void terminate();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace zuno::platform
