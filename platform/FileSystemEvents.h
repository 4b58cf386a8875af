#pragma once
// A stream of file-system changes below a set of folders: it reports the folders in which
// something changed (an entry made, removed, moved, written or its attributes changed), each
// with a trailing "/", gathered over a latency and delivered as one list in the order of their
// first change, duplicates dropped. Only changes after the stream was made are reported.
// Symbolic links are never followed. When the system loses changes (its queue overflowed),
// the watched folders themselves are reported, so no change goes unnoticed.
//
// Threads: a stream runs on the thread that made it, which must run an event loop; the
// callback is called there. stop() may be called from any thread: the stream reports nothing
// more from then on. Delete a stream on its own thread (deleteLater() from another one).
//
// Streams are made through the process's factory (the system's unless a test installed
// another in its place).

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>

namespace zuno::platform {

class FileSystemEventStream : public QObject {
    Q_OBJECT

public:
    // The folders that changed, each ending in "/".
    using Callback = std::function<void(const QStringList &folders)>;

    // A stream over paths (each folder and everything below it) from the installed factory.
    static std::unique_ptr<FileSystemEventStream> create(const QStringList &paths, double latencySeconds,
                                                         Callback callback);

    // No report from now on; from any thread.
    virtual void stop() = 0;
};

class FileSystemEventStreamFactory {
public:
    virtual ~FileSystemEventStreamFactory() = default;
    virtual std::unique_ptr<FileSystemEventStream> make(const QStringList &paths, double latencySeconds,
                                                        FileSystemEventStream::Callback callback) = 0;

    // The process's factory (the system's unless a test installed another).
    static FileSystemEventStreamFactory &instance();
    // Installs a factory for the process; nullptr restores the system's. Not owned.
    static void install(FileSystemEventStreamFactory *factory);
};

// The reading of the kernel's change records (a buffer of struct inotify_event), apart from
// the descriptor so that it can be fed records directly. It keeps the table of watches (the
// watch descriptor of each folder) and says what the stream has to do about each buffer.
class InotifyRecordDecoder {
public:
    struct Result {
        // The folders to report, "/" at the end, in order of appearance (duplicates possible).
        QStringList reports;
        // New folders (made or moved in) whose watches are to be added, with those below them.
        QStringList foldersToWatch;
        // Watches to remove: their folders were moved away.
        QList<int> watchesToRemove;
    };

    // roots: the watched folders, each ending in "/".
    explicit InotifyRecordDecoder(const QStringList &roots) : m_roots(roots) {}

    // folder ends in "/".
    void addWatch(int watch, const QString &folder) { m_folders.insert(watch, folder); }
    QString folderOf(int watch) const { return m_folders.value(watch); }
    qsizetype watchCount() const { return m_folders.size(); }

    // Reads whole records from bytes; a record cut short at the end is ignored.
    Result decode(const QByteArray &bytes);

    // "/a/b/" gives "/a/", "/" gives "/".
    static QString parentFolder(const QString &folder);

private:
    // Drops the watches of folder and of every folder below it from the table.
    void forgetTree(const QString &folder, Result &result);

    QStringList m_roots;
    QHash<int, QString> m_folders;
};

} // namespace zuno::platform
