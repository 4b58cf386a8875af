#pragma once
// A file being written whole (a download, a transfer, a copy, a package, a settings file): the
// one place that writes such a file, syncs it where its writer promises it whole, closes it and
// checks every step. A file system may take every write and say only at the close, or at an
// fsync, that it could not keep them (NFS does when the server's disk has filled), so a file
// that any step failed on may be cut short: it is removed, and the failure is a POSIX error
// naming the file and the reason (posixError, FileSystem.h).
//
// A new file or a replacement is written where no other process can name it (a file without a
// name, or where the file system has none of those, a private name beside the path) and takes
// its path only once it is whole, so a reader of the path sees the whole file or what was there
// before, never a part, and a failure removes only what this object made. A file appended to
// lives at its path while it is written (the part of a download resumed over several runs):
// its removal reaches only the regular file this object opened, never an item put at its name
// meanwhile.
//
// Threads: one thread at a time uses an object.

#include "platform/LowLevelIO.h"
#include "platform/ZUNOError.h"

#include <QByteArray>
#include <QString>

namespace zuno::platform {

class OutputFile {
public:
    enum class Creation {
        // A new file with exactly the mode, named path by close(), never over an item there nor
        // through a symbolic link: open() fails when something is there already, and close()
        // when something took the path meanwhile.
        New,
        // The path opened to add to its end (the part of a download resumed), made with the mode
        // (narrowed by the umask) when missing. A symbolic link at the path is refused, and so is
        // anything but a regular file (a named pipe, a device), which no download can be.
        Append,
        // A new file with exactly the mode, renamed over the path by close(): the path keeps
        // what it held until the whole new file is on the disk.
        Replace,
        // As Replace, and a regular file replaced hands on its mode, owner and group (those that
        // this process may give) to the new one: a file rewritten in place, such as a settings
        // file. The mode given is for a file made where none was.
        Rewrite,
    };

    OutputFile() = default;
    // A file still open was never closed whole: it goes as discard() has it.
    ~OutputFile();
    OutputFile(OutputFile &&other) noexcept = default;
    OutputFile &operator=(OutputFile &&other) noexcept;
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    // Opens path as creation says, after discarding a file open before; false with the error
    // when it cannot be made or opened.
    bool open(const QString &path, Creation creation, int mode, ZUNOError *error = nullptr);
    bool isOpen() const { return m_file.isOpen(); }
    // The path given to open().
    QString path() const { return m_path; }
    // The open file's descriptor (-1 when none), for what a writer sets or asks through it: its
    // owner, mode or times, its length.
    int descriptor() const { return m_file.get(); }

    // Whether close() syncs the file before it takes its path, and closeOver() before the
    // rename (on unless turned off; not close() of Append, whose file keeps its place): a copy of
    // many files, which would wait for each, turns it off.
    void setSynced(bool synced) { m_synced = synced; }

    // Adds all of data at the file's end; false with the error when the file did not take it
    // (a full disk), and the file is gone then, a part it held before open() with it.
    bool write(const QByteArray &data, ZUNOError *error = nullptr);
    // Closes the file and keeps it (New: named path; Replace, Rewrite: renamed over the path): true when each
    // step succeeded, and when no file is open. false with the error when one failed, and the file is gone
    // then (Replace, Rewrite: the path keeps what it held; Append: the part it held before open() with it).
    bool close(ZUNOError *error = nullptr);
    // Append: syncs and closes the file and renames it over target (the part of a resumed
    // download made whole takes the download's name), which keeps what it held until then.
    // false with the error naming target when a step failed, and the file is gone then.
    bool closeOver(const QString &target, ZUNOError *error = nullptr);
    // Closes the file and removes it: what it holds is no whole file.
    void discard();

private:
    // Syncs the file when asked, gives it a private name when it has none yet (it is whole by
    // then) and closes its descriptor; false with the error naming shown when a step failed.
    bool closeWhole(bool synced, const QString &shown, ZUNOError *error);
    // Renames the closed file over target (New: never over an item there).
    bool publish(const QString &target, ZUNOError *error);
    // Closes the descriptor and removes the file written; errno stays as it was.
    void removeWritten();
    // removeWritten(), then false with the error for errno naming shown.
    bool failed(ZUNOError *error, const QString &shown);

    UniqueDescriptor m_file;
    QString m_path;
    // The file's name while it is written or once whole, until it takes its path: empty while
    // it has none. Append: the path itself.
    QString m_name;
    Creation m_creation = Creation::New;
    bool m_synced = true;
    // The written file's device and inode, taken when it was opened.
    quint64 m_device = 0;
    quint64 m_inode = 0;
};

} // namespace zuno::platform
