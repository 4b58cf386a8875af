/*
 * Watches folder trees through inotify and hands the callback batches of folders in which
 * something changed. A socket notifier wakes the stream, which drains the descriptor into the
 * decoder; the decoder maps watch descriptors to folders and answers with folders to report,
 * watches to remove and folders to watch. The stream carries those out, gathers the reports and
 * delivers them through a timer after the latency. Folder paths end in "/" throughout, because
 * prefix tests and parent lookups depend on it.
 */
#include "platform/Clock.h"
#include "platform/FileSystemEvents.h"
#include "platform/Injectable.h"
#include "platform/Trace.h"
#include "platform/linux/ErrnoText.h"

#include <QFile>
#include <QSet>
#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zuno::platform {

namespace {

// Without IN_MODIFY, a file being written is reported once its writer closes it, not at each
// write. IN_ONLYDIR and IN_DONT_FOLLOW make adding a watch fail if the folder has meanwhile become
// a file or a link.
constexpr uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE |
                                IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW |
                                IN_EXCL_UNLINK;

// The closing "/" keeps prefix tests exact: "/a/" is no prefix of "/ab/", while "/a" would be.
QString asFolder(const QString &path)
{
    return path.endsWith(u'/') ? path : path + u'/';
}

// The folders directly inside folder, symbolic links left out.
QStringList subfoldersOf(const QString &folder)
{
    QStringList found;
    const QByteArray encoded = QFile::encodeName(folder);
    DIR *dir = ::opendir(encoded.constData());
    if (!dir)
        return found;
    while (const dirent *entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        bool isFolder = entry->d_type == DT_DIR;
        // Some file systems leave the type unknown, so lstat decides; it does not follow links,
        // which keeps them out here too.
        if (entry->d_type == DT_UNKNOWN) {
            struct stat status {};
            isFolder =
                ::lstat((encoded + entry->d_name).constData(), &status) == 0 && S_ISDIR(status.st_mode);
        }
        if (isFolder)
            found << folder + QFile::decodeName(entry->d_name) + u'/';
    }
    ::closedir(dir);
    return found;
}

// The stream on one inotify descriptor, read when the event loop says it is readable.
class InotifyStream : public FileSystemEventStream {
public:
    InotifyStream(const QStringList &paths, double latencySeconds, Callback callback)
        : m_latencyMs(qint64(latencySeconds * 1000.0)), m_callback(std::move(callback)),
          m_decoder(rootsOf(paths)), m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        // Without a descriptor there is no notifier either, so the stream exists but reports
        // nothing.
        if (m_fd < 0) {
            ZUNO_TRACE_ERROR(
                QStringLiteral("Unable to watch %1: %2").arg(paths.join(u' '), errnoText(errno)));
            return;
        }
        for (const QString &root : rootsOf(paths))
            watchTree(root);
        m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, [this] { readRecords(); });
    }

    ~InotifyStream() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    // Only sets a flag: records are still read, but gather and deliver drop them. The descriptor
    // stays open until destruction.
    void stop() override { m_stopped.store(true); }

private:
    static QStringList rootsOf(const QStringList &paths)
    {
        QStringList roots;
        for (const QString &path : paths)
            roots << asFolder(path);
        return roots;
    }

    // Watches folder and every folder below it; answers the folders now watched.
    QStringList watchTree(const QString &folder)
    {
        QStringList watched;
        QStringList pending{folder};
        while (!pending.isEmpty()) {
            const QString next = pending.takeLast();
            // Without the trailing "/", which would make the system follow a link.
            const QString bare = next.size() > 1 ? next.chopped(1) : next;
            // The watch comes before the listing of subfolders, so one created in between shows up
            // in the listing, in a record or in both. The other order could miss it.
            const int watch = ::inotify_add_watch(m_fd, QFile::encodeName(bare).constData(), kWatchMask);
            if (watch < 0) {
                // The per-user limit (fs.inotify.max_user_watches) or no permission: once per
                // stream, and the other folders are still watched.
                if (!m_traced)
                    ZUNO_TRACE_ERROR(QStringLiteral("Unable to watch %1: %2").arg(next, errnoText(errno)));
                m_traced = true;
                continue;
            }
            m_decoder.addWatch(watch, next);
            watched << next;
            pending << subfoldersOf(next);
        }
        return watched;
    }

    void readRecords()
    {
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
            // The descriptor is non-blocking, so an empty queue ends the loop with an error
            // instead of waiting.
            if (got <= 0)
                break;
            const InotifyRecordDecoder::Result result =
                m_decoder.decode(QByteArray::fromRawData(buffer, got));
            // Removal must precede watchTree. inotify answers a folder that is still watched with
            // its existing descriptor, so after a rename within the tree a later removal would
            // take away the new watch.
            for (const int watch : result.watchesToRemove)
                ::inotify_rm_watch(m_fd, watch);
            for (const QString &folder : result.reports)
                gather(folder);
            // A new folder may have been filled before its watch was there: it is reported.
            for (const QString &folder : result.foldersToWatch) {
                for (const QString &watched : watchTree(folder))
                    gather(watched);
            }
        }
    }

    // The first folder of a batch starts the timer and later ones do not extend it. With a latency
    // of 500 ms, folders arriving at 0, 200 and 450 ms go out together at about 500 ms, each once.
    void gather(const QString &folder)
    {
        if (m_stopped.load() || m_seen.contains(folder))
            return;
        m_seen.insert(folder);
        m_gathered << folder;
        if (m_gathered.size() == 1)
            Clock::instance().singleShot(m_latencyMs, this, [this] { deliver(); });
    }

    void deliver()
    {
        // Emptied before the callback runs, so a folder gathered from then on starts a new batch
        // and a new timer.
        const QStringList folders = std::exchange(m_gathered, {});
        m_seen.clear();
        if (!m_stopped.load() && !folders.isEmpty())
            m_callback(folders);
    }

    qint64 m_latencyMs;
    Callback m_callback;
    InotifyRecordDecoder m_decoder;
    int m_fd;
    QSocketNotifier *m_notifier = nullptr; // a child
    std::atomic<bool> m_stopped{false};
    bool m_traced = false;
    QStringList m_gathered;
    QSet<QString> m_seen;
};

class InotifyStreamFactory : public FileSystemEventStreamFactory {
public:
    std::unique_ptr<FileSystemEventStream> make(const QStringList &paths, double latencySeconds,
                                                FileSystemEventStream::Callback callback) override
    {
        return std::make_unique<InotifyStream>(paths, latencySeconds, std::move(callback));
    }
};

} // namespace

QString InotifyRecordDecoder::parentFolder(const QString &folder)
{
    // Starts the search before the closing "/": "/a/b/" has size 5, the search from index 3 finds
    // 2, and the result is "/a/". The root "/" yields itself.
    const qsizetype slash = folder.lastIndexOf(u'/', folder.size() - 2);
    return slash < 0 ? folder : folder.left(slash + 1);
}

// Drops folder and everything below it from the map; the caller must still remove the collected
// watches from inotify.
void InotifyRecordDecoder::forgetTree(const QString &folder, Result &result)
{
    for (auto it = m_folders.begin(); it != m_folders.end();) {
        if (it.value().startsWith(folder)) {
            result.watchesToRemove << it.key();
            it = m_folders.erase(it);
        } else {
            ++it;
        }
    }
}

InotifyRecordDecoder::Result InotifyRecordDecoder::decode(const QByteArray &bytes)
{
    Result result;
    qsizetype offset = 0;
    while (offset + qsizetype(sizeof(inotify_event)) <= bytes.size()) {
        inotify_event record;
        std::memcpy(&record, bytes.constData() + offset, sizeof record);
        // A record is a 16-byte header plus len bytes of padded name: with len 16 at offset 0, the
        // next one starts at 32.
        const qsizetype end = offset + qsizetype(sizeof record) + record.len;
        if (end > bytes.size())
            break;
        // The name is padded with NULs up to len.
        const QString name =
            QFile::decodeName(QByteArray(bytes.constData() + offset + sizeof record, record.len).constData());
        offset = end;

        // The kernel dropped records, so what changed is unknown and all roots are reported.
        if (record.mask & IN_Q_OVERFLOW) {
            result.reports << m_roots;
            continue;
        }
        // The kernel has ended this watch, after a removal or because the folder is gone.
        if (record.mask & IN_IGNORED) {
            m_folders.remove(record.wd);
            continue;
        }
        const auto found = m_folders.constFind(record.wd);
        // Records queued before forgetTree ran can still arrive for descriptors no longer in the
        // map.
        if (found == m_folders.cend())
            continue;
        const QString folder = found.value();
        if (record.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
            result.reports << parentFolder(folder);
            // A moved folder keeps its watches under its old name: they go, and the folder is
            // watched again where its move into the tree (if any) is reported.
            if (record.mask & IN_MOVE_SELF)
                forgetTree(folder, result);
            continue;
        }
        result.reports << folder;
        // A record about the watched folder itself, such as an attribute change, carries no name
        // and so gives no child path.
        if (!(record.mask & IN_ISDIR) || name.isEmpty())
            continue;
        const QString child = folder + name + u'/';
        if (record.mask & IN_MOVED_FROM)
            forgetTree(child, result);
        if (record.mask & (IN_CREATE | IN_MOVED_TO))
            result.foldersToWatch << child;
    }
    return result;
}

FileSystemEventStreamFactory &FileSystemEventStreamFactory::instance()
{
    return Injectable<FileSystemEventStreamFactory, InotifyStreamFactory>::instance();
}

void FileSystemEventStreamFactory::install(FileSystemEventStreamFactory *factory)
{
    Injectable<FileSystemEventStreamFactory, InotifyStreamFactory>::install(factory);
}

} // namespace zuno::platform
