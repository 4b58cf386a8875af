#pragma once
// Small file-descriptor and folder operations that several layers need.

#include <QByteArray>
#include <QString>
#include <optional>

namespace zuno::platform {

// Closes fd when it is open and marks it closed (-1).
void closeDescriptor(int &fd);

// An open descriptor that closes itself when it goes; moved, never copied.
class UniqueDescriptor {
public:
    UniqueDescriptor() = default;
    explicit UniqueDescriptor(int fd) : m_fd(fd < 0 ? -1 : fd) {}
    ~UniqueDescriptor() { reset(); }
    UniqueDescriptor(UniqueDescriptor &&other) noexcept : m_fd(other.release()) {}
    UniqueDescriptor &operator=(UniqueDescriptor &&other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    UniqueDescriptor(const UniqueDescriptor &) = delete;
    UniqueDescriptor &operator=(const UniqueDescriptor &) = delete;

    int get() const { return m_fd; }
    bool isOpen() const { return m_fd >= 0; }
    // Hands the descriptor to the caller, who closes it.
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    // Closes the held descriptor and holds fd instead.
    void reset(int fd = -1)
    {
        closeDescriptor(m_fd);
        m_fd = fd < 0 ? -1 : fd;
    }

private:
    int m_fd = -1;
};

// This process's standard input and output.
constexpr int kStandardInput = 0;
constexpr int kStandardOutput = 1;

// Writes all of data to fd, going on after interruptions; never raises SIGPIPE on a
// socket whose peer is gone. false with errno set when a write fails, EIO for a write that
// takes nothing.
bool writeFully(int fd, const QByteArray &data);

// One write of at most size bytes: the count written, -1 with errno set on failure. Unlike
// writeFully, a pipe or socket whose reader is gone raises SIGPIPE, as the system's write does.
qint64 writeSome(int fd, const char *data, qint64 size);

// One read of at most size bytes, going on after interruptions: the count read, 0 at the end
// of the stream, -1 with errno set on failure.
qint64 readSome(int fd, char *buffer, qint64 size);

// Waits at most timeoutMs for fd to have something to read, its end or an error; a signal
// ends the wait early. True when fd is ready.
bool waitForReadable(int fd, int timeoutMs);

// Moves fd to its end: the end's offset, which for a block device is the device's size as it
// is a file's size for a file; -1 with errno set on failure.
qint64 seekToEnd(int fd);

// Points fd at /dev/null, so that whatever it was connected to can go away without the
// process noticing; false with errno set when that fails.
bool redirectToNullDevice(int fd);

// The folder for temporary files: QDir::tempPath(), or "/tmp" when TMPDIR names no folder or
// the process runs elevated.
QString temporaryFolder();

// Makes a new folder "<parent>/<prefix>XXXXXX" with an unpredictable name that only the
// caller can enter (mode 0700); its path, or a null string with errno set.
QString makePrivateFolder(const QString &parent, const QString &prefix);

// Makes the one folder path with mode (narrowed by the umask); false with errno set, also when
// something is at path already or its parent is missing.
bool makeFolder(const QString &path, int mode);

// Gives the folder at path those of owner, group and permissions (the low 12 mode bits) that
// are set, through a descriptor of the folder itself: nothing when path is a symbolic link or
// no folder. Owner and group change in one step; when that step is refused (another owner
// without privileges) both stay as they were and the permissions are still set.
void setFolderOwnerAndMode(const QString &path, std::optional<uint> owner, std::optional<uint> group,
                           std::optional<uint> permissions);

// Makes a named pipe at path with mode (narrowed by the umask) and opens it for reading and
// writing, non-blocking, so that opening needs no writer at its other end. Unopened with errno
// set on failure.
UniqueDescriptor makeNamedPipe(const QString &path, int mode);

// Removes a file and then its folder, when that folder is empty by then.
void removeFileAndFolder(const QString &filePath);

} // namespace zuno::platform
