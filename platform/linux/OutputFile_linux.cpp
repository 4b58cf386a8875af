#include "platform/OutputFile.h"

#include "platform/FileSystem.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zuno::platform {
namespace {

// How many private names are tried before giving up: each is one of 2^64, so a second try is
// already a sign of someone making names in the way.
constexpr int kNameAttempts = 16;

QByteArray nameBytes(const QString &path)
{
    return QFile::encodeName(path);
}

bool fail(ZUNOError *error, const QString &path, int code)
{
    setError(error, posixError(code, path));
    return false;
}

// "<folder>/.<name>.<random>": a name beside path that nobody can guess.
QString privateNameBeside(const QString &path)
{
    const QFileInfo info(path);
    return info.path() + QStringLiteral("/.") + info.fileName() + QLatin1Char('.') +
           QString::number(QRandomGenerator::system()->generate64(), 36);
}

// rename(2) that leaves an item at to alone (EEXIST). Where the file system cannot rename so
// (EINVAL: some network file systems), a second name, which refuses an item there as well, then
// the first name removed.
int renameWithoutReplacing(const QByteArray &from, const QByteArray &to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL)
        return -1;
    if (::link(from.constData(), to.constData()) != 0)
        return -1;
    ::unlink(from.constData());
    return 0;
}

// A new empty file with a private name beside path (in name), open for writing.
UniqueDescriptor createPrivate(const QString &path, QString &name)
{
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const QString candidate = privateNameBeside(path);
        UniqueDescriptor file(::open(nameBytes(candidate).constData(),
                                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (file.isOpen())
            name = candidate;
        if (file.isOpen() || errno != EEXIST)
            return file;
    }
    return UniqueDescriptor();
}

// A new file in path's folder that has no name at all, so that no other process can open it
// while it is written; where the file system makes none (EOPNOTSUPP; EISDIR from a kernel that
// knows none), one with a private name (in name).
UniqueDescriptor createUnnamed(const QString &path, QString &name)
{
    UniqueDescriptor file(
        ::open(nameBytes(QFileInfo(path).path()).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (file.isOpen() || (errno != EOPNOTSUPP && errno != EISDIR))
        return file;
    return createPrivate(path, name);
}

// The regular file at path opened to add to its end, made with mode when missing. A link is
// refused (ELOOP), and so is anything else but a regular file (EINVAL); O_NONBLOCK lets a named
// pipe open without waiting for its reader, to be refused like the rest.
UniqueDescriptor openToAppend(const QString &path, int mode)
{
    UniqueDescriptor file(::open(nameBytes(path).constData(),
                                 O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                                 mode_t(mode)));
    if (!file.isOpen())
        return file;
    struct stat st {};
    int code = 0;
    if (::fstat(file.get(), &st) != 0)
        code = errno;
    else if (!S_ISREG(st.st_mode))
        code = EINVAL;
    else if (::fcntl(file.get(), F_SETFL, O_APPEND) != 0)
        code = errno;
    if (code != 0) {
        file.reset();
        errno = code;
    }
    return file;
}

// The new file's mode (and for Rewrite the owner, group and mode of the regular file it
// replaces), set through its descriptor.
bool giveMode(int fd, const QString &path, OutputFile::Creation creation, int mode)
{
    struct stat old {};
    if (creation == OutputFile::Creation::Rewrite && ::lstat(nameBytes(path).constData(), &old) == 0 &&
        S_ISREG(old.st_mode)) {
        // Only root may give a file away; anyone else keeps the new file as their own. The owner
        // goes first, as a change of owner clears the set-id bits.
        if (::fchown(fd, old.st_uid, old.st_gid) != 0 && errno != EPERM)
            return false;
        mode = int(old.st_mode & 07777);
    }
    return ::fchmod(fd, mode_t(mode)) == 0;
}

// What the file's close will answer, asked before the file has a name: a file system that says
// only at a close that it could not keep what it took (NFS) says it at the close of any of the
// file's descriptors.
bool closesWhole(int fd)
{
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    return copy >= 0 && ::close(copy) == 0;
}

// Gives the file without a name that fd holds a private name beside path (in name): it is whole
// by then. linkat(2) with an empty path takes a privilege in older kernels; its /proc form
// needs none.
bool nameUnnamed(int fd, const QString &path, QString &name)
{
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const QString candidate = privateNameBeside(path);
        const QByteArray target = nameBytes(candidate);
        int result = ::linkat(fd, "", AT_FDCWD, target.constData(), AT_EMPTY_PATH);
        if (result != 0 && (errno == ENOENT || errno == EPERM))
            result = ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, target.constData(), AT_SYMLINK_FOLLOW);
        if (result == 0)
            name = candidate;
        if (result == 0 || errno != EEXIST)
            return result == 0;
    }
    return false;
}

bool isTheFile(const QByteArray &name, quint64 device, quint64 inode)
{
    struct stat st {};
    return ::lstat(name.constData(), &st) == 0 && S_ISREG(st.st_mode) && quint64(st.st_dev) == device &&
           quint64(st.st_ino) == inode;
}

// Removes the regular file named name when it is still the file of device and inode. Its name is
// moved aside first, in one step, and what was moved looked at: a look at the name, then a
// removal by the name, would remove an item put there between the two. What was moved and is
// another's goes back.
void removeIfSame(const QString &name, quint64 device, quint64 inode)
{
    const QByteArray from = nameBytes(name);
    QByteArray aside;
    for (int attempt = 0; attempt < kNameAttempts && aside.isEmpty(); ++attempt) {
        const QByteArray candidate = nameBytes(privateNameBeside(name));
        if (renameWithoutReplacing(from, candidate) == 0)
            aside = candidate;
        else if (errno != EEXIST)
            return;
    }
    if (aside.isEmpty())
        return;
    if (isTheFile(aside, device, inode))
        ::unlink(aside.constData());
    else
        renameWithoutReplacing(aside, from);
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
    m_name = std::move(other.m_name);
    m_creation = other.m_creation;
    m_synced = other.m_synced;
    m_device = other.m_device;
    m_inode = other.m_inode;
    return *this;
}

bool OutputFile::open(const QString &path, Creation creation, int mode, ZUNOError *error)
{
    discard();
    struct stat st {};
    if (creation == Creation::New && ::lstat(nameBytes(path).constData(), &st) == 0)
        return fail(error, path, EEXIST);
    QString name;
    UniqueDescriptor file =
        creation == Creation::Append ? openToAppend(path, mode) : createUnnamed(path, name);
    if (!file.isOpen() || ::fstat(file.get(), &st) != 0) {
        const int code = errno;
        // A private name made an instant ago, for a file that nothing was written to.
        if (file.isOpen() && !name.isEmpty())
            ::unlink(nameBytes(name).constData());
        return fail(error, path, code);
    }
    m_file = std::move(file);
    m_path = path;
    m_name = creation == Creation::Append ? path : name;
    m_creation = creation;
    m_device = quint64(st.st_dev);
    m_inode = quint64(st.st_ino);
    if (creation != Creation::Append && !giveMode(m_file.get(), path, creation, mode))
        return failed(error, path);
    return true;
}

bool OutputFile::write(const QByteArray &data, ZUNOError *error)
{
    if (!isOpen())
        return fail(error, m_path, EBADF);
    return writeFully(m_file.get(), data) || failed(error, m_path);
}

bool OutputFile::close(ZUNOError *error)
{
    if (!isOpen())
        return true;
    if (!closeWhole(m_synced && m_creation != Creation::Append, m_path, error))
        return false;
    if (m_creation == Creation::Append) {
        m_name.clear();
        return true;
    }
    return publish(m_path, error);
}

bool OutputFile::closeOver(const QString &target, ZUNOError *error)
{
    if (!isOpen() || m_creation != Creation::Append)
        return fail(error, target, isOpen() ? EINVAL : EBADF);
    return closeWhole(m_synced, target, error) && publish(target, error);
}

void OutputFile::discard()
{
    if (isOpen())
        removeWritten();
}

bool OutputFile::closeWhole(bool synced, const QString &shown, ZUNOError *error)
{
    // The file must be on the disk before its name replaces another: a crash between the two
    // would otherwise leave the name on an empty or short file.
    if (synced && ::fsync(m_file.get()) != 0)
        return failed(error, shown);
    if (m_name.isEmpty() && (!closesWhole(m_file.get()) || !nameUnnamed(m_file.get(), m_path, m_name)))
        return failed(error, shown);
    // The descriptor is gone whatever close answers (retrying could close another's); a failure
    // says the file system did not keep what it took.
    if (::close(m_file.release()) != 0)
        return failed(error, shown);
    return true;
}

bool OutputFile::publish(const QString &target, ZUNOError *error)
{
    const QByteArray from = nameBytes(m_name);
    const QByteArray to = nameBytes(target);
    const int result = m_creation == Creation::New ? renameWithoutReplacing(from, to)
                                                   : ::rename(from.constData(), to.constData());
    if (result != 0)
        return failed(error, target);
    m_name.clear();
    return true;
}

void OutputFile::removeWritten()
{
    const int code = errno;
    m_file.reset();
    if (!m_name.isEmpty())
        removeIfSame(m_name, m_device, m_inode);
    m_name.clear();
    errno = code;
}

bool OutputFile::failed(ZUNOError *error, const QString &shown)
{
    const int code = errno;
    removeWritten();
    return fail(error, shown, code);
}

} // namespace zuno::platform
