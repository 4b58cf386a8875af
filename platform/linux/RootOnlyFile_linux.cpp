/*
 * Reads and makes files that belong to root and give other users no access. Both directions answer
 * by return value and put the reason for a failure in an optional string. Reading opens first and
 * judges the descriptor afterwards, so owner, mode, size and content come from one file even if
 * its name passes to another meanwhile. Making a file checks the caller and the folder before
 * anything is written.
 */
#include "platform/RootOnlyFile.h"

#include "platform/FileSystem.h"
#include "platform/OutputFile.h"
#include "platform/linux/ErrnoText.h"
#include "platform/linux/RegularFileRead.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace zuno::platform {

namespace {

bool failWithReason(QString *why, const QString &reason)
{
    if (why)
        *why = reason;
    return false;
}

// The folder must be root's and writable by nobody else, or another user could put an item
// of their own at the name.
bool checkRootFolder(const QString &folder, QString *why)
{
    const QByteArray name = QFile::encodeName(folder);
    // The umask can narrow what mkpath makes, so chmod sets the last folder to 0755. A folder that
    // was already there keeps its mode and is only judged below.
    if (!QFileInfo::exists(folder) && (!QDir().mkpath(folder) || ::chmod(name.constData(), 0755) != 0))
        return failWithReason(why, QStringLiteral("%1: %2").arg(folder, errnoText(errno)));
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0)
        return failWithReason(why, QStringLiteral("%1: %2").arg(folder, errnoText(errno)));
    // lstat does not follow a link, so a link to a folder fails here too. Mode 0755 & 022 is 0 and
    // passes; 0775 & 022 is 020 and is refused.
    if (!S_ISDIR(st.st_mode) || st.st_uid != 0 || (st.st_mode & 022) != 0)
        return failWithReason(why, QStringLiteral("%1 is not a folder that only root may write").arg(folder));
    return true;
}

} // namespace

// Only Opened leaves fd open, with st describing that same file. Missing sets no reason, and
// Failed hands the errno of the failed call back to the caller.
RegularFileOpen openRegularFile(const QString &path, UniqueDescriptor *fd, struct stat *st, QString *why)
{
    // O_NOFOLLOW turns a link at the last name into ELOOP, and O_NONBLOCK keeps a FIFO without a
    // writer from blocking the open before its type is known.
    fd->reset(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd->isOpen()) {
        const int number = errno;
        if (number == ENOENT)
            return RegularFileOpen::Missing;
        if (number == ELOOP) {
            failWithReason(why, QStringLiteral("%1 is a symbolic link").arg(path));
            return RegularFileOpen::NotRegular;
        }
        failWithReason(why, QStringLiteral("%1: %2").arg(path, errnoText(number)));
        errno = number;
        return RegularFileOpen::Failed;
    }
    if (::fstat(fd->get(), st) != 0) {
        // Building the message and closing the descriptor can both change errno, so it is kept
        // aside.
        const int number = errno;
        failWithReason(why, QStringLiteral("%1: %2").arg(path, errnoText(number)));
        fd->reset();
        errno = number;
        return RegularFileOpen::Failed;
    }
    if (!S_ISREG(st->st_mode)) {
        failWithReason(why, QStringLiteral("%1 is not a regular file").arg(path));
        fd->reset();
        return RegularFileOpen::NotRegular;
    }
    return RegularFileOpen::Opened;
}

// pread leaves the descriptor's own position alone. A file that ends before size bytes is a
// failure, and a size of 0 succeeds without a read.
bool readExactly(int fd, qint64 size, char *buffer)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t got = ::pread(fd, buffer + done, size_t(size - done), off_t(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += got;
    }
    return true;
}

RootOnlyFileState readRootOnlyFile(const QString &path, qsizetype maxSize, SecretBytes *content, QString *why)
{
    UniqueDescriptor fd;
    struct stat st {};
    switch (openRegularFile(path, &fd, &st, why)) {
    case RegularFileOpen::Missing:
        return RootOnlyFileState::Missing;
    case RegularFileOpen::NotRegular:
    case RegularFileOpen::Failed:
        return RootOnlyFileState::Refused;
    case RegularFileOpen::Opened:
        break;
    }
    // Any group or other bit refuses the file: 0640 & 077 is 040, while 0600 and 0400 give 0.
    if (st.st_uid != 0 || (st.st_mode & 077) != 0) {
        failWithReason(why, QStringLiteral("%1 is not root's alone (owner %2, mode %3)")
                                .arg(path)
                                .arg(st.st_uid)
                                .arg(st.st_mode & 07777, 4, 8, QLatin1Char('0')));
        return RootOnlyFileState::Refused;
    }
    if (st.st_size > maxSize) {
        failWithReason(why, QStringLiteral("%1 is larger than %2 bytes").arg(path).arg(maxSize));
        return RootOnlyFileState::Refused;
    }
    // The extra byte keeps the buffer from being empty for a file of size 0.
    std::vector<char> buffer(size_t(st.st_size) + 1);
    const bool read = readExactly(fd.get(), st.st_size, buffer.data());
    if (read)
        *content = SecretBytes(QByteArrayView(buffer.data(), qsizetype(st.st_size)));
    // Wiped before the result is looked at, so a partly read secret is cleared as well.
    wipeBytes(buffer.data(), buffer.size());
    if (!read) {
        failWithReason(why, QStringLiteral("%1 cannot be read").arg(path));
        return RootOnlyFileState::Refused;
    }
    return RootOnlyFileState::Read;
}

bool createRootOnlyFile(const QString &path, const SecretBytes &content, bool *existed, QString *why)
{
    if (existed)
        *existed = false;
    if (::geteuid() != 0)
        return failWithReason(why, QStringLiteral("only root makes %1").arg(path));
    const QString folder = QFileInfo(path).absolutePath();
    if (!checkRootFolder(folder, why))
        return false;
    // Written where no reader can see it half written, and named only when nothing is at its
    // name by then (OutputFile's New).
    OutputFile file;
    ZUNOError failure;
    bool made = file.open(path, OutputFile::Creation::New, 0600, &failure);
    // Effective user 0 does not imply group 0, so both are set on the descriptor before any
    // content is written.
    if (made && ::fchown(file.descriptor(), 0, 0) != 0) {
        failure = posixError(errno, path);
        made = false;
    }
    if (made && file.write(QByteArray::fromRawData(content.data(), content.size()), &failure) &&
        file.close(&failure))
        return true;
    if (failure.code() == EEXIST && existed)
        *existed = true;
    return failWithReason(why, failure.localizedDescription());
}

} // namespace zuno::platform
