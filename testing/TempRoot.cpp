/*
 * Points ZUNO_ROOT at a fresh folder for an object's lifetime and gives tests helpers to make and
 * inspect files. The constructor saves the old value and the destructor restores it, so nested
 * objects must end in reverse order. Folders and files below the root all get their place from
 * makePath.
 */
#include "testing/TempRoot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdlib>
#include <sys/stat.h>

namespace zuno::testing {

ScopedTempRoot::ScopedTempRoot()
{
    const char *previous = std::getenv("ZUNO_ROOT");
    // Kept apart from the value, so that a variable set to nothing comes back empty instead of
    // being unset.
    m_hadPrevious = previous != nullptr;
    m_previous = previous ? QByteArray(previous) : QByteArray();
    setenv("ZUNO_ROOT", QFile::encodeName(m_dir.path()).constData(), 1);
}

ScopedTempRoot::~ScopedTempRoot()
{
    if (m_hadPrevious)
        setenv("ZUNO_ROOT", m_previous.constData(), 1);
    else
        unsetenv("ZUNO_ROOT");
}

QString ScopedTempRoot::makePath(const QString &relative) const
{
    // QDir::filePath answers an absolute path unchanged, so the leading slash goes first: "/etc/x"
    // becomes <root>/etc/x, not the real /etc/x.
    const QString full =
        QDir(m_dir.path()).filePath(relative.startsWith(QLatin1Char('/')) ? relative.mid(1) : relative);
    QDir().mkpath(QFileInfo(full).absolutePath());
    return full;
}

QString ScopedTempRoot::makePrivateFolder(const QString &relative) const
{
    const QString full = makePath(relative);
    QDir().mkpath(full);
    QFile::setPermissions(full, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return full;
}

QString ScopedTempRoot::writeFile(const QString &relative, const QByteArray &content) const
{
    const QString full = makePath(relative);
    QFile file(full);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(content);
    return full;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

uint modeOf(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

} // namespace zuno::testing
