#pragma once
// A file being written whole (a download, a transfer, a copy): the one place that writes such a
// file, syncs it where its writer promises it whole, closes it and checks every step. A file
// system may take every write and say only at the close, or at an fsync, that it could not keep
// them (NFS does when the server's disk has filled), so a file that any step failed on may be
// cut short: it is removed, and the failure is a POSIX error naming the file and the reason
// (posixError, FileSystem.h). A removal reaches only the regular file this object made or
// opened: a path that names another item by then is left alone.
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
        // A new file at the path with exactly the mode, never over an item there nor through a
        // symbolic link (createNewFile, FileSystem.h).
        New,
        // The path opened to add to its end (a download resumed), made with the mode (narrowed
        // by the umask) when missing.
        Append,
        // A new file beside the path with exactly the mode, synced and renamed over the path by
        // close(): the path keeps what it held until the whole new file is on the disk.
        Replace,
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
    // The open file's descriptor (-1 when none), for what a writer sets through it: its owner,
    // mode or times.
    int descriptor() const { return m_file.get(); }

    // Adds all of data at the file's end; false with the error when the file did not take it
    // (a full disk), and the file is gone then, a part it held before open() with it.
    bool write(const QByteArray &data, ZUNOError *error = nullptr);
    // Closes the file and keeps it (Replace: synced, closed and renamed over the path): true
    // when each step succeeded, and when no file is open. false with the error when one failed,
    // and the file is gone then (Replace: the path keeps what it held).
    bool close(ZUNOError *error = nullptr);
    // Closes the file and removes it: what it holds is no whole file.
    void discard();

private:
    // Closes the descriptor and removes the file written; errno stays as it was.
    void removeWritten();

    UniqueDescriptor m_file;
    QString m_path;
    // The file written: the path itself, or for Replace the new file beside it.
    QString m_writing;
    Creation m_creation = Creation::New;
    // The written file's device and inode, taken when it was opened.
    quint64 m_device = 0;
    quint64 m_inode = 0;
};

} // namespace zuno::platform
