/*
 * Makes a fresh folder, fills it on request and removes it at the end. A failure in the
 * constructor is kept as text, and placeProgram then does nothing.
 */
#include "testing/FolderForOtherUsers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace zuno::testing {

FolderForOtherUsers::FolderForOtherUsers(unsigned mode)
{
    // Not below TMPDIR, which may lie in a folder that other users cannot enter.
    QByteArray folder = "/tmp/zuno-others.XXXXXX";
    // mkdtemp writes the final name over the X's in this buffer and makes the folder with mode
    // 0700, hence the chmod below.
    if (!::mkdtemp(folder.data())) {
        m_failure = QStringLiteral("no folder of its own below /tmp: ") +
                    QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    m_path = QFile::decodeName(folder);
    // m_path is already set, so the destructor removes the folder even when this fails.
    if (::chmod(folder.constData(), mode_t(mode)) != 0)
        m_failure = QStringLiteral("%1 cannot be opened to other users").arg(m_path);
}

FolderForOtherUsers::~FolderForOtherUsers()
{
    if (!m_path.isEmpty())
        QDir(m_path).removeRecursively();
}

QString FolderForOtherUsers::placeProgram(const QString &program, const QString &name) const
{
    if (!m_failure.isEmpty())
        return QString();
    const QString target = m_path + QLatin1Char('/') + name;
    // The folders between, each open for reading and passing whatever the umask says.
    QString folder = m_path;
    // "bin/tool" gives the one step "bin"; a bare "tool" gives ".", which is skipped.
    for (const QString &step : QFileInfo(name).path().split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (step == QLatin1String("."))
            continue;
        folder += QLatin1Char('/') + step;
        if (!QDir().mkpath(folder) || ::chmod(QFile::encodeName(folder).constData(), 0755) != 0)
            return QString();
    }
    // Neither link nor copy replaces an existing file.
    QFile::remove(target);
    if (::link(QFile::encodeName(program).constData(), QFile::encodeName(target).constData()) != 0 &&
        !QFile::copy(program, target))
        return QString();
    // A hard link shares its inode with program, so the mode changes there too.
    return ::chmod(QFile::encodeName(target).constData(), 0755) == 0 ? target : QString();
}

} // namespace zuno::testing
