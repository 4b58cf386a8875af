#pragma once
// Small file-descriptor and folder operations that several layers need.

#include <QByteArray>
#include <QString>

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

// Writes all of data to fd, going on after interruptions; never raises SIGPIPE on a
// socket whose peer is gone. false with errno set when a write fails.
bool writeFully(int fd, const QByteArray &data);

// The folder for temporary files: QDir::tempPath(), or "/tmp" when TMPDIR names no folder or
// the process runs elevated.
QString temporaryFolder();

// Makes a new folder "<parent>/<prefix>XXXXXX" with an unpredictable name that only the
// caller can enter (mode 0700); its path, or a null string with errno set.
QString makePrivateFolder(const QString &parent, const QString &prefix);

// Removes a file and then its folder, when that folder is empty by then.
void removeFileAndFolder(const QString &filePath);

} // namespace zuno::platform
