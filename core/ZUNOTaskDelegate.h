#pragma once
// Receives what a running task prints, on the thread that runs it; every method is optional.

#include <QString>
#include <atomic>

namespace zuno::core {

class ZUNOBaseTask;

class ZUNOTaskDelegate {
public:
    ZUNOTaskDelegate() = default;
    // A copy finds out anew which chunks it reads.
    ZUNOTaskDelegate(const ZUNOTaskDelegate &) {}
    ZUNOTaskDelegate &operator=(const ZUNOTaskDelegate &) { return *this; }
    virtual ~ZUNOTaskDelegate() = default;
    // One decoded chunk of standard output or standard error. The default handlers note that
    // this delegate reads no chunk of that stream, so that a task that keeps no output makes no
    // text of its chunks for it (the lines still come, and a chunk that is not plain ASCII is
    // decoded all the same); an override never calls them on its own object.
    virtual void taskReceivedStdout(ZUNOBaseTask &task, const QString &chunk);
    virtual void taskReceivedStderr(ZUNOBaseTask &task, const QString &chunk);
    // One complete line of either stream, without its separator.
    virtual void taskReceivedLine(ZUNOBaseTask &task, const QString &line);

    // False once the default handler of that stream's chunks ran.
    bool readsStdoutChunks() const { return !m_skipsStdoutChunks.load(std::memory_order_relaxed); }
    bool readsStderrChunks() const { return !m_skipsStderrChunks.load(std::memory_order_relaxed); }

private:
    // Atomic for a delegate that tasks on several threads share.
    std::atomic<bool> m_skipsStdoutChunks{false};
    std::atomic<bool> m_skipsStderrChunks{false};
};

} // namespace zuno::core
