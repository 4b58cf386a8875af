#pragma once
// The streams of a running command as seen from our side: input queued and written as the
// command takes it, output read a chunk at a time, both driven from the calling thread.
// Waits either block on the streams alone (pump()) or serve the calling thread's event loop
// at the same time (pumpServingEvents()), so a caller's timers and queued calls run while
// the command is silent, without waking up on a schedule.

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

namespace zuno::platform {

class StreamPump {
public:
    enum class Channel { Stdout, Stderr };
    // One chunk of output, valid only during the call; an empty chunk means that channel
    // reached end of file.
    using OutputHandler = std::function<void(Channel channel, const QByteArray &data)>;
    using StdinErrorHandler = std::function<void(const QString &message)>;
    // The most one read takes from an output: a fast writer's output in few wake-ups, in a
    // buffer that stays in the processor's cache.
    static constexpr qsizetype kReadBytes = 256 * 1024;

    StreamPump();
    // Closes every descriptor it holds.
    ~StreamPump();
    StreamPump(const StreamPump &) = delete;
    StreamPump &operator=(const StreamPump &) = delete;

    // Takes over the descriptors (-1 for none) and makes them non-blocking. input may be the
    // same descriptor as output, a two-way socket: ending the input then shuts its write side.
    void adopt(int input, int output, int error);

    bool isOutputOpen(Channel channel) const;
    void closeOutput(Channel channel);
    // Waits at most timeoutMs (-1: no limit) for output, for room for queued input or for
    // wake(), then reads one chunk from each ready output and writes what the input takes.
    void pump(int timeoutMs, const OutputHandler &handler);
    // The same, serving the calling thread's event loop (posted events, timers) while it waits;
    // the wait also ends when the loop handled something. While output keeps waiting, the loop
    // is served about once a millisecond rather than before every read. Works on plain threads
    // too.
    void pumpServingEvents(int timeoutMs, const OutputHandler &handler);
    // Reads what channel holds now, without waiting.
    void drain(Channel channel, const OutputHandler &handler);
    // Ends the current or next wait early. Safe from any thread.
    void wake();

    // Queues data for the input; it is written as the command takes it, never blocking.
    void writeToStdin(const QByteArray &data);
    // Ends the input once the queued data is written.
    void closeStdinWhenWritten();
    // Ends the input now; queued data is dropped.
    void closeStdin();
    // Called with the reason when writing the input fails (the command closed it); the queued
    // data is dropped then.
    void setStdinErrorHandler(StdinErrorHandler handler);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace zuno::platform
