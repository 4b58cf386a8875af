#pragma once
// The outline controller's watch of its shown folders: one file-system event stream over the
// paths and everything below them, suspended by a count that drops and restarts may change.
// The stream's reports go to the callable given at construction.
//
// Threads: the suspension count may be changed from any thread. The stream lives on the
// thread that called start() (its events are handled there); a suspension that ends on another
// thread has the stream made again there by a queued call, which does nothing once the watch
// is gone. The watch's lock is held only to read and change its state: a stream is made
// (which reads the folders) and calls are queued after it.

#include "platform/FileSystemEvents.h"
#include "platform/QueuedCallInbox.h"

#include <QStringList>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace zuno::packaging {

class OutlineFolderWatch {
public:
    using Report = std::function<void(const QStringList &folders)>;
    explicit OutlineFolderWatch(Report report);
    // Stops the stream; a queued remake does nothing after this.
    ~OutlineFolderWatch();
    OutlineFolderWatch(const OutlineFolderWatch &) = delete;
    OutlineFolderWatch &operator=(const OutlineFolderWatch &) = delete;

    // Any stream is stopped, the count goes back to 0 and a new stream is made over paths, on
    // the calling thread (which runs an event loop).
    void start(const QStringList &paths);
    // Makes the stream over paths unless one exists; on the watch's thread.
    void startIfStopped(const QStringList &paths);
    // Drops the stream when there is one; the count goes up by one in any case.
    void stop();
    // The count goes down by one when above 0; at 0, with paths given, the stream is made again
    // (on the watch's own thread).
    void restart();

    QStringList paths() const;
    qint32 stopCount() const;
    bool isWatching() const;

private:
    using Home = std::optional<platform::QueuedCallInbox::Address>;

    // Makes a stream over paths, on the watch's thread and without the lock, and keeps it when
    // there is still none and wanted() (asked with the lock held) says so.
    void makeStream(const QStringList &paths, const std::function<bool()> &wanted);
    // After a restart: the stream over the watch's paths unless it is stopped again or has one.
    void remakeStream();
    // Stops a stream and deletes it on its own thread, through the inbox living there.
    static void discardStream(std::unique_ptr<platform::FileSystemEventStream> stream, const Home &home);

    Report m_report;
    // The inbox lives on the watch's thread; the token tells its queued calls whether the
    // watch is still there.
    mutable std::mutex m_mutex;
    std::unique_ptr<platform::QueuedCallInbox> m_inbox;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    std::unique_ptr<platform::FileSystemEventStream> m_stream;
    QStringList m_paths;
    qint32 m_stopCount = 0;
};

} // namespace zuno::packaging
