/*
 * Keeps at most one event stream over the watched paths and suspends it by a count. start()
 * replaces the stream and clears the count, stop() takes the stream out and adds one, and
 * restart() subtracts one and makes the stream again at 0, directly or by a call queued to the
 * inbox's thread. State is moved out or copied under the mutex, and streams are then made, stopped
 * and deleted without it, so conditions are checked again before a new stream is kept.
 */
#include "packaging/outline/ui/OutlineFolderWatch.h"

#include <QThread>

namespace zuno::packaging {

OutlineFolderWatch::OutlineFolderWatch(Report report) : m_report(std::move(report)) {}

OutlineFolderWatch::~OutlineFolderWatch()
{
    // The token goes first, so a remake still queued finds it expired and leaves the members
    // alone.
    m_alive.reset();
    stop();
    if (m_inbox && m_inbox->receiver().thread() != QThread::currentThread()) {
        // Released from its owner so that only the queued call deletes the inbox, on the thread it
        // lives on.
        platform::QueuedCallInbox *inbox = m_inbox.release();
        inbox->address().queueCall([inbox] { delete inbox; });
    }
}

QStringList OutlineFolderWatch::paths() const
{
    std::lock_guard lock(m_mutex);
    return m_paths;
}

qint32 OutlineFolderWatch::stopCount() const
{
    std::lock_guard lock(m_mutex);
    return m_stopCount;
}

bool OutlineFolderWatch::isWatching() const
{
    std::lock_guard lock(m_mutex);
    return m_stream != nullptr;
}

void OutlineFolderWatch::discardStream(std::unique_ptr<platform::FileSystemEventStream> stream,
                                       const Home &home)
{
    if (!stream)
        return;
    stream->stop();
    // Returning here lets the unique_ptr delete the stream at once, on this thread.
    if (!home || stream->thread() == QThread::currentThread())
        return;
    // Deleted on its own thread, after whatever it is doing there.
    platform::FileSystemEventStream *stopped = stream.release();
    if (!home->queueCall([stopped] { delete stopped; }))
        stopped->deleteLater();
}

void OutlineFolderWatch::start(const QStringList &paths)
{
    std::unique_ptr<platform::FileSystemEventStream> stopped;
    std::unique_ptr<platform::QueuedCallInbox> oldInbox;
    Home streamHome;
    {
        std::lock_guard lock(m_mutex);
        stopped = std::move(m_stream);
        m_stopCount = 0;
        m_paths = paths;
        // An inbox is tied to the thread that made it; a start from another thread needs a new
        // one, so that later remakes are queued to the new thread.
        if (!m_inbox || m_inbox->receiver().thread() != QThread::currentThread()) {
            oldInbox = std::move(m_inbox);
            m_inbox = std::make_unique<platform::QueuedCallInbox>();
        }
        // The stopped stream lives where the old inbox does, so a replaced inbox gives the address
        // for its deletion.
        streamHome = (oldInbox ? oldInbox : m_inbox)->address();
    }
    discardStream(std::move(stopped), streamHome);
    if (oldInbox) {
        platform::QueuedCallInbox *old = oldInbox.release();
        old->address().queueCall([old] { delete old; });
    }
    startIfStopped(paths);
}

void OutlineFolderWatch::startIfStopped(const QStringList &paths)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stream)
            return;
    }
    makeStream(paths, [] { return true; });
}

void OutlineFolderWatch::makeStream(const QStringList &paths, const std::function<bool()> &wanted)
{
    auto made = platform::FileSystemEventStream::create(
        paths, 1.0, [this](const QStringList &folders) { m_report(folders); });
    {
        std::lock_guard lock(m_mutex);
        // The lock is held while wanted() runs and is not recursive, so wanted() must read the
        // members directly; paths() or stopCount() would deadlock.
        if (!m_stream && wanted())
            m_stream = std::move(made);
    }
    // One that came too late goes here, on its own thread.
    if (made)
        made->stop();
}

void OutlineFolderWatch::remakeStream()
{
    QStringList paths;
    {
        std::lock_guard lock(m_mutex);
        if (m_stopCount != 0 || m_paths.isEmpty() || m_stream)
            return;
        paths = m_paths;
    }
    // A stop() that comes while the stream is being made raises the count to 1, and the new stream
    // is then dropped instead of kept.
    makeStream(paths, [this, paths] { return m_stopCount == 0 && m_paths == paths; });
}

void OutlineFolderWatch::stop()
{
    std::unique_ptr<platform::FileSystemEventStream> stopped;
    Home home;
    {
        std::lock_guard lock(m_mutex);
        stopped = std::move(m_stream);
        if (m_inbox)
            home = m_inbox->address();
        // Counted even without a stream: after two stops the first restart() only brings the count
        // to 1, and the second makes the stream.
        ++m_stopCount;
    }
    discardStream(std::move(stopped), home);
}

void OutlineFolderWatch::restart()
{
    Home elsewhere;
    {
        std::lock_guard lock(m_mutex);
        // Held at 0, so a surplus restart() cannot cancel a later stop() in advance.
        if (m_stopCount > 0)
            --m_stopCount;
        if (m_stopCount != 0 || m_paths.isEmpty() || m_stream)
            return;
        if (m_inbox && m_inbox->receiver().thread() != QThread::currentThread())
            elsewhere = m_inbox->address();
    }
    // The stream belongs to the watch's thread: made there, later, when this is another one.
    if (!elsewhere) {
        remakeStream();
        return;
    }
    elsewhere->queueCall([this, alive = std::weak_ptr<int>(m_alive)] {
        if (alive.lock())
            remakeStream();
    });
}

} // namespace zuno::packaging
