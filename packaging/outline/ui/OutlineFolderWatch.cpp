#include "packaging/outline/ui/OutlineFolderWatch.h"

#include <QThread>

namespace zuno::packaging {

OutlineFolderWatch::OutlineFolderWatch(Report report) : m_report(std::move(report)) {}

OutlineFolderWatch::~OutlineFolderWatch()
{
    m_alive.reset();
    stop();
    if (m_context && m_context->thread() != QThread::currentThread()) {
        platform::QueuedCallReceiver *context = m_context.release();
        platform::queueCall(context, [context] { delete context; });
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
                                       platform::QueuedCallReceiver *context)
{
    if (!stream)
        return;
    stream->stop();
    if (!context || stream->thread() == QThread::currentThread())
        return;
    // Deleted on its own thread, after whatever it is doing there.
    platform::queueCall(context, [stopped = stream.release()] { delete stopped; });
}

void OutlineFolderWatch::start(const QStringList &paths)
{
    std::unique_ptr<platform::FileSystemEventStream> stopped;
    std::unique_ptr<platform::QueuedCallReceiver> oldContext;
    {
        std::lock_guard lock(m_mutex);
        stopped = std::move(m_stream);
        m_stopCount = 0;
        m_paths = paths;
        if (!m_context || m_context->thread() != QThread::currentThread()) {
            oldContext = std::move(m_context);
            m_context = std::make_unique<platform::QueuedCallReceiver>();
        }
    }
    discardStream(std::move(stopped), oldContext ? oldContext.get() : m_context.get());
    if (oldContext) {
        platform::QueuedCallReceiver *old = oldContext.release();
        platform::queueCall(old, [old] { delete old; });
    }
    startIfStopped(paths);
}

void OutlineFolderWatch::startIfStopped(const QStringList &paths)
{
    std::lock_guard lock(m_mutex);
    if (!m_stream)
        makeStreamLocked(paths);
}

void OutlineFolderWatch::makeStreamLocked(const QStringList &paths)
{
    m_stream = platform::FileSystemEventStream::create(
        paths, 1.0, [this](const QStringList &folders) { m_report(folders); });
}

void OutlineFolderWatch::stop()
{
    std::unique_ptr<platform::FileSystemEventStream> stopped;
    platform::QueuedCallReceiver *context = nullptr;
    {
        std::lock_guard lock(m_mutex);
        stopped = std::move(m_stream);
        context = m_context.get();
        ++m_stopCount;
    }
    discardStream(std::move(stopped), context);
}

void OutlineFolderWatch::restart()
{
    std::lock_guard lock(m_mutex);
    if (m_stopCount > 0)
        --m_stopCount;
    if (m_stopCount != 0 || m_paths.isEmpty() || m_stream)
        return;
    // The stream belongs to the watch's thread: made there, later, when this is another one.
    if (!m_context || m_context->thread() == QThread::currentThread()) {
        makeStreamLocked(m_paths);
        return;
    }
    platform::queueCall(m_context.get(), [this, alive = std::weak_ptr<int>(m_alive)] {
        if (!alive.lock())
            return;
        std::lock_guard lock(m_mutex);
        if (m_stopCount == 0 && !m_paths.isEmpty() && !m_stream)
            makeStreamLocked(m_paths);
    });
}

} // namespace zuno::packaging
