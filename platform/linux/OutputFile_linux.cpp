#include "platform/OutputFile.h"

#include "platform/FileSystem.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zuno::platform {
namespace {

bool fail(ZUNOError *error, const QString &path, int code)
{
    if (error)
        *error = posixError(code, path);
    return false;
}

// A new file beside path ("<folder>/.<name>.XXXXXX") with exactly mode; its name in name.
UniqueDescriptor createBeside(const QString &path, int mode, QString &name)
{
    const QFileInfo info(path);
    QByteArray pattern =
        QFile::encodeName(info.path() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
    UniqueDescriptor file(::mkostemp(pattern.data(), O_CLOEXEC));
    if (!file.isOpen())
        return file;
    name = QFile::decodeName(pattern);
    if (::fchmod(file.get(), mode_t(mode)) != 0) {
        const int code = errno;
        ::unlink(pattern.constData());
        file.reset();
        errno = code;
    }
    return file;
}

} // namespace

OutputFile::~OutputFile()
{
    discard();
}

OutputFile &OutputFile::operator=(OutputFile &&other) noexcept
{
    if (this == &other)
        return *this;
    discard();
    m_file = std::move(other.m_file);
    m_path = std::move(other.m_path);
    m_writing = std::move(other.m_writing);
    m_creation = other.m_creation;
    m_device = other.m_device;
    m_inode = other.m_inode;
    return *this;
}

bool OutputFile::open(const QString &path, Creation creation, int mode, ZUNOError *error)
{
    discard();
    QString writing = path;
    UniqueDescriptor file;
    switch (creation) {
    case Creation::New:
        file = createNewFile(path, mode, error);
        if (!file.isOpen())
            return false;
        break;
    case Creation::Append:
        file.reset(::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC,
                          mode_t(mode)));
        break;
    case Creation::Replace:
        file = createBeside(path, mode, writing);
        break;
    }
    struct stat st {};
    if (!file.isOpen() || ::fstat(file.get(), &st) != 0)
        return fail(error, path, errno);
    m_file = std::move(file);
    m_path = path;
    m_writing = writing;
    m_creation = creation;
    m_device = quint64(st.st_dev);
    m_inode = quint64(st.st_ino);
    return true;
}

bool OutputFile::write(const QByteArray &data, ZUNOError *error)
{
    if (!isOpen())
        return fail(error, m_path, EBADF);
    if (writeFully(m_file.get(), data))
        return true;
    const int code = errno;
    removeWritten();
    return fail(error, m_path, code);
}

bool OutputFile::close(ZUNOError *error)
{
    if (!isOpen())
        return true;
    // The new file must be on the disk before its name replaces the old one: a crash between
    // the two would otherwise leave the name on an empty or short file.
    if (m_creation == Creation::Replace && ::fsync(m_file.get()) != 0) {
        const int code = errno;
        removeWritten();
        return fail(error, m_path, code);
    }
    // The descriptor is gone whatever close answers (retrying could close another's); a failure
    // says the file system did not keep what it took.
    if (::close(m_file.release()) != 0) {
        const int code = errno;
        removeWritten();
        return fail(error, m_path, code);
    }
    if (m_creation == Creation::Replace &&
        ::rename(QFile::encodeName(m_writing).constData(), QFile::encodeName(m_path).constData()) != 0) {
        const int code = errno;
        removeWritten();
        return fail(error, m_path, code);
    }
    return true;
}

void OutputFile::discard()
{
    if (isOpen())
        removeWritten();
}

void OutputFile::removeWritten()
{
    const int code = errno;
    m_file.reset();
    const QByteArray name = QFile::encodeName(m_writing);
    // Only the regular file opened: another item put at its name meanwhile stays, and so does a
    // device that a path to append to named.
    struct stat st {};
    if (!m_writing.isEmpty() && ::lstat(name.constData(), &st) == 0 && S_ISREG(st.st_mode) &&
        quint64(st.st_dev) == m_device && quint64(st.st_ino) == m_inode)
        ::unlink(name.constData());
    errno = code;
}

} // namespace zuno::platform
