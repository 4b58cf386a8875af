#include "platform/LowLevelIO.h"
#include "platform/ProcessRights.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdlib>
#include <sys/socket.h>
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
        done += n;
    }
    return true;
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

void removeFileAndFolder(const QString &filePath)
{
    ::unlink(QFile::encodeName(filePath).constData());
    ::rmdir(QFile::encodeName(QFileInfo(filePath).absolutePath()).constData());
}

} // namespace zuno::platform
