#include "platform/LowLevelIO.h"
#include "platform/ProcessRights.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zuno::platform {

void closeDescriptor(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

bool writeFully(int fd, const QByteArray &data)
{
    bool socket = true;
    for (qsizetype done = 0; done < data.size();) {
        const char *from = data.constData() + done;
        const size_t size = size_t(data.size() - done);
        ssize_t n = socket ? ::send(fd, from, size, MSG_NOSIGNAL) : ::write(fd, from, size);
        if (n < 0 && errno == ENOTSOCK) {
            socket = false;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        // A write that takes nothing (a device or file system that has no room and says no
        // error) would be asked again for ever.
        if (n == 0) {
            errno = EIO;
            return false;
        }
        done += n;
    }
    return true;
}

qint64 writeSome(int fd, const char *data, qint64 size)
{
    return ::write(fd, data, size_t(size));
}

qint64 readSome(int fd, char *buffer, qint64 size)
{
    for (;;) {
        const ssize_t n = ::read(fd, buffer, size_t(size));
        if (n >= 0 || errno != EINTR)
            return n;
    }
}

bool waitForReadable(int fd, int timeoutMs)
{
    pollfd entry{fd, POLLIN, 0};
    return ::poll(&entry, 1, timeoutMs) > 0;
}

qint64 seekToEnd(int fd)
{
    return ::lseek(fd, 0, SEEK_END);
}

bool redirectToNullDevice(int fd)
{
    const UniqueDescriptor devNull(::open("/dev/null", O_RDWR | O_CLOEXEC));
    return devNull.isOpen() && ::dup2(devNull.get(), fd) >= 0;
}

QString temporaryFolder()
{
    const QString path = runningElevated() ? QString() : QDir::tempPath();
    return path.isEmpty() ? QStringLiteral("/tmp") : path;
}

QString makePrivateFolder(const QString &parent, const QString &prefix)
{
    QByteArray pattern = QFile::encodeName(parent + QLatin1Char('/') + prefix + QStringLiteral("XXXXXX"));
    return ::mkdtemp(pattern.data()) ? QFile::decodeName(pattern) : QString();
}

bool makeFolder(const QString &path, int mode)
{
    return ::mkdir(QFile::encodeName(path).constData(), mode_t(mode)) == 0;
}

void setFolderOwnerAndMode(const QString &path, std::optional<uint> owner, std::optional<uint> group,
                           std::optional<uint> permissions)
{
    // O_NOFOLLOW with O_DIRECTORY: a link put in the folder's place is never changed nor followed.
    const UniqueDescriptor folder(
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.isOpen())
        return;
    if (owner || group) {
        // Refused without privileges: the folder then keeps its owner and group.
        [[maybe_unused]] const int refused =
            ::fchown(folder.get(), owner.value_or(uid_t(-1)), group.value_or(gid_t(-1)));
    }
    if (permissions)
        ::fchmod(folder.get(), mode_t(*permissions & 07777));
}

UniqueDescriptor makeNamedPipe(const QString &path, int mode)
{
    const QByteArray native = QFile::encodeName(path);
    if (::mkfifo(native.constData(), mode_t(mode)) != 0)
        return UniqueDescriptor();
    return UniqueDescriptor(::open(native.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
}

void removeFileAndFolder(const QString &filePath)
{
    ::unlink(QFile::encodeName(filePath).constData());
    ::rmdir(QFile::encodeName(QFileInfo(filePath).absolutePath()).constData());
}

} // namespace zuno::platform
