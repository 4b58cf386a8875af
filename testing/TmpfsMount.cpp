/*
 * Mounts a size-limited tmpfs for an object's lifetime and copies programs into it. An empty
 * m_failure stands for "mounted": copyProgram refuses to copy and the destructor leaves the folder
 * alone unless it is empty.
 */
#include "testing/TmpfsMount.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <sys/stat.h>

namespace zuno::testing {

TmpfsMount::TmpfsMount(const QString &folder, qint64 sizeBytes) : m_path(QDir::cleanPath(folder))
{
    if (!QDir().mkpath(m_path)) {
        m_failure = QStringLiteral("%1 cannot be made").arg(m_path);
        return;
    }
    const QByteArray options = "mode=0755,size=" + QByteArray::number(sizeBytes);
    if (::mount("zuno-test", QFile::encodeName(m_path).constData(), "tmpfs", MS_NODEV, options.constData()) !=
        0)
        m_failure = QStringLiteral("a tmpfs cannot be mounted at %1: %2")
                        .arg(m_path, QString::fromLocal8Bit(std::strerror(errno)));
}

TmpfsMount::~TmpfsMount()
{
    // A plain unmount fails with EBUSY while a file is open or a program still runs there;
    // detaching removes the mount point at once and the kernel finishes later.
    if (m_failure.isEmpty())
        ::umount2(QFile::encodeName(m_path).constData(), MNT_DETACH);
}

QString TmpfsMount::copyProgram(const QString &program, const QString &name) const
{
    const QString copy = m_path + QLatin1Char('/') + name;
    QDir().mkpath(QFileInfo(copy).path());
    // QFile::copy does not overwrite, so a second copy under the same name answers an empty path.
    // The chmod sets the exact mode regardless of the umask.
    if (!m_failure.isEmpty() || !QFile::copy(program, copy) ||
        ::chmod(QFile::encodeName(copy).constData(), 0755) != 0)
        return QString();
    return copy;
}

} // namespace zuno::testing
