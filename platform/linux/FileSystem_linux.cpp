#include "platform/FileSystem.h"

#include "platform/Groups.h"
#include "platform/LowLevelIO.h"
#include "platform/OutputFile.h"
#include "platform/PropertyList.h"
#include "platform/UserDatabase.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <glob.h>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace zuno::platform {

namespace {

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

bool failWithErrno(ZUNOError *error, const QString &path, int code = errno)
{
    setError(error, posixError(code, path));
    return false;
}

QString joined(const QString &folder, const QString &name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

QString typeName(mode_t mode)
{
    switch (mode & S_IFMT) {
    case S_IFREG:
        return NSFileTypeRegular;
    case S_IFDIR:
        return NSFileTypeDirectory;
    case S_IFLNK:
        return NSFileTypeSymbolicLink;
    case S_IFCHR:
        return NSFileTypeCharacterSpecial;
    case S_IFBLK:
        return NSFileTypeBlockSpecial;
    case S_IFSOCK:
        return NSFileTypeSocket;
    default:
        return NSFileTypeUnknown;
    }
}

QDateTime statxDateOf(const statx_timestamp &time)
{
    return QDateTime::fromMSecsSinceEpoch(time.tv_sec * 1000 + time.tv_nsec / 1000000, Qt::UTC);
}

bool lexists(const QByteArray &path)
{
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0;
}

// The owner or group id that attributes ask for: by name when one is given, else by id.
// nothing when neither is given; false when a name is unknown.
template <typename Resolve>
bool resolveId(const QVariantMap &attributes, const QString &nameKey, const QString &idKey, Resolve resolve,
               std::optional<uint> &id)
{
    const QString name = attributes.value(nameKey).toString();
    if (!name.isEmpty()) {
        id = resolve(name);
        return id.has_value();
    }
    if (attributes.contains(idKey))
        id = attributes.value(idKey).toUInt();
    return true;
}

// The owner and group that attributes ask for (by name, else by id); false for a name the
// database does not know.
bool ownershipOf(const QVariantMap &attributes, std::optional<uint> &uid, std::optional<uint> &gid)
{
    const auto user = [](const QString &name) { return uidForUserName(hostUserName(name)); };
    const auto group = [](const QString &name) -> std::optional<uint> {
        return gidForGroupName(hostGroupName(name));
    };
    return resolveId(attributes, NSFileOwnerAccountName, NSFileOwnerAccountID, user, uid) &&
           resolveId(attributes, NSFileGroupOwnerAccountName, NSFileGroupOwnerAccountID, group, gid);
}

bool setOwnership(const QVariantMap &attributes, const QByteArray &path, const QString &shown,
                  ZUNOError *error)
{
    std::optional<uint> uid, gid;
    if (!ownershipOf(attributes, uid, gid))
        return failWithErrno(error, shown, EINVAL);
    if (!uid && !gid)
        return true;
    if (::lchown(path.constData(), uid ? *uid : uid_t(-1), gid ? *gid : gid_t(-1)) != 0)
        return failWithErrno(error, shown);
    return true;
}

bool removeTree(const QByteArray &path, ZUNOError *error)
{
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0)
        return failWithErrno(error, QFile::decodeName(path));
    if (!S_ISDIR(st.st_mode))
        return ::unlink(path.constData()) == 0 || failWithErrno(error, QFile::decodeName(path));
    const auto names = contentsOfDirectory(QFile::decodeName(path), error);
    if (!names)
        return false;
    for (const QString &name : *names) {
        if (!removeTree(path + '/' + encoded(name), error))
            return false;
    }
    return ::rmdir(path.constData()) == 0 || failWithErrno(error, QFile::decodeName(path));
}

// Adds every path below folder/relative to paths; only the first level's failure counts,
// unreadable folders further down are skipped.
bool listBelow(const QString &folder, const QString &relative, QStringList &paths, ZUNOError *error)
{
    const auto names = contentsOfDirectory(relative.isEmpty() ? folder : joined(folder, relative), error);
    if (!names)
        return false;
    for (const QString &name : *names) {
        const QString below = relative.isEmpty() ? name : relative + QLatin1Char('/') + name;
        paths << below;
        struct stat st {};
        if (::lstat(encoded(joined(folder, below)).constData(), &st) == 0 && S_ISDIR(st.st_mode))
            listBelow(folder, below, paths, nullptr);
    }
    return true;
}

// One item of a ditto copy, with what it keeps of the source.
class TreeCopier {
public:
    explicit TreeCopier(ZUNOError *error) : m_error(error), m_root(::geteuid() == 0) {}

    // Copies the entries of the folder source into the folder target, then gives target the
    // folder's own attributes (last, so that a read-only folder still takes its contents).
    bool copyEntries(const QByteArray &source, const QByteArray &target, const struct stat &st)
    {
        const auto names = contentsOfDirectory(QFile::decodeName(source), m_error);
        if (!names)
            return false;
        for (const QString &name : *names) {
            if (!copyItem(source + '/' + encoded(name), target + '/' + encoded(name)))
                return false;
        }
        return keepAttributes(target, st, -1);
    }

    bool copyItem(const QByteArray &source, const QByteArray &target)
    {
        struct stat st {};
        if (::lstat(source.constData(), &st) != 0)
            return failOn(source);
        if (S_ISDIR(st.st_mode))
            return makeFolder(target) && copyEntries(source, target, st);
        if (!clearWay(target))
            return false;
        if (S_ISLNK(st.st_mode))
            return copyLink(source, target, st);
        if (S_ISREG(st.st_mode))
            return copyHardLink(target, st) || copyFile(source, target, st);
        return failOn(source, ENOTSUP);
    }

private:
    bool failOn(const QByteArray &path, int code = errno)
    {
        return failWithErrno(m_error, QFile::decodeName(path), code);
    }

    // A folder at target, made when missing; a link or file in the way is an error, as
    // the copy never writes through a link.
    bool makeFolder(const QByteArray &target)
    {
        struct stat st {};
        if (::lstat(target.constData(), &st) == 0)
            return S_ISDIR(st.st_mode) || failOn(target, EEXIST);
        return ::mkdir(target.constData(), 0700) == 0 || failOn(target);
    }

    // Removes a file or link where a file or link is to be copied.
    bool clearWay(const QByteArray &target)
    {
        struct stat st {};
        if (::lstat(target.constData(), &st) != 0)
            return true;
        if (S_ISDIR(st.st_mode))
            return failOn(target, EISDIR);
        return ::unlink(target.constData()) == 0 || failOn(target);
    }

    bool copyLink(const QByteArray &source, const QByteArray &target, const struct stat &st)
    {
        QByteArray link(qsizetype(st.st_size) + 1, '\0');
        const ssize_t size = ::readlink(source.constData(), link.data(), size_t(link.size()));
        if (size < 0)
            return failOn(source);
        link.truncate(qsizetype(size));
        if (::symlink(link.constData(), target.constData()) != 0)
            return failOn(target);
        return keepAttributes(target, st, -1);
    }

    // A file with several names is copied once; its later names in the same copy become
    // links to that copy, as they were in the source.
    bool copyHardLink(const QByteArray &target, const struct stat &st)
    {
        if (st.st_nlink < 2)
            return false;
        const auto key = std::make_pair(st.st_dev, st.st_ino);
        const auto copied = m_linked.find(key);
        if (copied == m_linked.end()) {
            m_linked.emplace(key, target);
            return false;
        }
        return ::link(copied->second.constData(), target.constData()) == 0;
    }

    // A copy that did not come whole (a read or a write failed, or the file system did not keep
    // what it took: its close failed) goes.
    bool copyFile(const QByteArray &source, const QByteArray &target, const struct stat &st)
    {
        const UniqueDescriptor in(::open(source.constData(), O_RDONLY | O_CLOEXEC));
        if (!in.isOpen())
            return failOn(source);
        OutputFile out;
        // A tree of thousands of files would wait for the disk at each.
        out.setSynced(false);
        if (!out.open(QFile::decodeName(target), OutputFile::Creation::New, 0600, m_error) ||
            !copyData(in.get(), out, source))
            return false;
        const bool kept = keepAttributes(target, st, out.descriptor());
        return out.close(m_error) && kept;
    }

    bool copyData(int in, OutputFile &out, const QByteArray &source)
    {
        QByteArray buffer(256 * 1024, Qt::Uninitialized);
        for (;;) {
            const ssize_t n = ::read(in, buffer.data(), size_t(buffer.size()));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return failOn(source);
            if (n == 0)
                return true;
            if (!out.write(QByteArray::fromRawData(buffer.constData(), qsizetype(n)), m_error))
                return false;
        }
    }

    // Owner (as root), mode and times of st onto target; fd is target's open descriptor, or
    // -1 to go by path without following a final link. The owner goes first, as a change of
    // owner clears the set-id bits.
    bool keepAttributes(const QByteArray &target, const struct stat &st, int fd)
    {
        const bool link = S_ISLNK(st.st_mode);
        if (m_root && (fd >= 0 ? ::fchown(fd, st.st_uid, st.st_gid)
                               : ::lchown(target.constData(), st.st_uid, st.st_gid)) != 0)
            return failOn(target);
        if (!link && (fd >= 0 ? ::fchmod(fd, st.st_mode & 07777)
                              : ::fchmodat(AT_FDCWD, target.constData(), st.st_mode & 07777,
                                           AT_SYMLINK_NOFOLLOW)) != 0)
            return failOn(target);
        const timespec times[2] = {st.st_atim, st.st_mtim};
        if ((fd >= 0 ? ::futimens(fd, times)
                     : ::utimensat(AT_FDCWD, target.constData(), times, AT_SYMLINK_NOFOLLOW)) != 0)
            return failOn(target);
        return true;
    }

    ZUNOError *m_error;
    bool m_root;
    std::map<std::pair<dev_t, ino_t>, QByteArray> m_linked; // source file -> its first copy
};

// Makes every missing folder of path from the top down; the folders made are added to made.
bool makeFolders(const QString &path, QStringList &made, ZUNOError *error)
{
    const QString clean = QDir::cleanPath(path);
    struct stat st {};
    if (::stat(encoded(clean).constData(), &st) == 0)
        return S_ISDIR(st.st_mode) || failWithErrno(error, clean, ENOTDIR);
    const QString parent = QFileInfo(clean).path();
    if (parent != clean && !makeFolders(parent, made, error))
        return false;
    if (::mkdir(encoded(clean).constData(), 0777) != 0 && errno != EEXIST)
        return failWithErrno(error, clean);
    made << clean;
    return true;
}

} // namespace

ZUNOError posixError(int code, const QString &path)
{
    const QString reason = QString::fromLocal8Bit(std::strerror(code));
    return ZUNOError::withMessage(NSPOSIXErrorDomain, code,
                                  path.isEmpty() ? reason : path + QStringLiteral(": ") + reason);
}

QVariantMap attributesOfItem(const QString &path, ZUNOError *error)
{
    struct statx st {};
    const unsigned mask = STATX_BASIC_STATS | STATX_BTIME;
    if (path.isEmpty() || ::statx(AT_FDCWD, encoded(path).constData(), AT_SYMLINK_NOFOLLOW, mask, &st) != 0) {
        failWithErrno(error, path, path.isEmpty() ? ENOENT : errno);
        return {};
    }
    QVariantMap attributes = {
        {NSFileType, typeName(st.stx_mode)},
        {NSFileSize, quint64(st.stx_size)},
        {NSFilePosixPermissions, uint(st.stx_mode & 07777)},
        {NSFileOwnerAccountID, uint(st.stx_uid)},
        {NSFileGroupOwnerAccountID, uint(st.stx_gid)},
        {NSFileModificationDate, statxDateOf(st.stx_mtime)},
        {NSFileReferenceCount, quint64(st.stx_nlink)},
        {NSFileSystemNumber, quint64(makedev(st.stx_dev_major, st.stx_dev_minor))},
        {NSFileSystemFileNumber, quint64(st.stx_ino)},
    };
    if (st.stx_mask & STATX_BTIME)
        attributes.insert(NSFileCreationDate, statxDateOf(st.stx_btime));
    const QString owner = userNameForUid(st.stx_uid);
    if (!owner.isNull())
        attributes.insert(NSFileOwnerAccountName, owner);
    const QString group = groupNameForGid(st.stx_gid);
    if (!group.isNull())
        attributes.insert(NSFileGroupOwnerAccountName, group);
    return attributes;
}

QString typeOfItem(const QString &path)
{
    struct stat st {};
    if (path.isEmpty() || ::lstat(encoded(path).constData(), &st) != 0)
        return QString();
    return typeName(st.st_mode);
}

bool setAttributesOfItem(const QVariantMap &attributes, const QString &path, ZUNOError *error)
{
    const QByteArray native = encoded(path);
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0)
        return failWithErrno(error, path);
    if (!setOwnership(attributes, native, path, error))
        return false;
    // Never through a link: one put in the item's place since the lstat would have root
    // change the mode of whatever it points at.
    if (attributes.contains(NSFilePosixPermissions) && !S_ISLNK(st.st_mode) &&
        ::fchmodat(AT_FDCWD, native.constData(), attributes.value(NSFilePosixPermissions).toUInt() & 07777,
                   AT_SYMLINK_NOFOLLOW) != 0)
        return failWithErrno(error, path);
    const QDateTime modified = attributes.value(NSFileModificationDate).toDateTime();
    if (!modified.isValid())
        return true;
    const qint64 ms = modified.toMSecsSinceEpoch();
    const timespec times[2] = {{0, UTIME_OMIT}, {time_t(ms / 1000), long(ms % 1000) * 1000000}};
    if (::utimensat(AT_FDCWD, native.constData(), times, AT_SYMLINK_NOFOLLOW) != 0)
        return failWithErrno(error, path);
    return true;
}

bool setAttributesOfRegularFile(const QVariantMap &attributes, const QString &path, ZUNOError *error)
{
    UniqueDescriptor fd(::open(encoded(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!fd.isOpen() || ::fstat(fd.get(), &st) != 0)
        return failWithErrno(error, path, errno == ELOOP ? EINVAL : errno);
    if (!S_ISREG(st.st_mode))
        return failWithErrno(error, path, EINVAL);
    std::optional<uint> uid, gid;
    if (!ownershipOf(attributes, uid, gid))
        return failWithErrno(error, path, EINVAL);
    if ((uid || gid) && ::fchown(fd.get(), uid ? *uid : uid_t(-1), gid ? *gid : gid_t(-1)) != 0)
        return failWithErrno(error, path);
    if (attributes.contains(NSFilePosixPermissions) &&
        ::fchmod(fd.get(), attributes.value(NSFilePosixPermissions).toUInt() & 07777) != 0)
        return failWithErrno(error, path);
    return true;
}

std::optional<QStringList> contentsOfDirectory(const QString &path, ZUNOError *error)
{
    const std::unique_ptr<DIR, int (*)(DIR *)> folder(::opendir(encoded(path).constData()), ::closedir);
    if (!folder) {
        failWithErrno(error, path);
        return std::nullopt;
    }
    QStringList names;
    errno = 0;
    while (const dirent *entry = ::readdir(folder.get())) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names << QFile::decodeName(name);
    }
    if (errno != 0) {
        failWithErrno(error, path);
        return std::nullopt;
    }
    return names;
}

std::optional<QStringList> subpathsOfDirectory(const QString &path, ZUNOError *error)
{
    struct stat st {};
    if (::stat(encoded(path).constData(), &st) != 0) {
        failWithErrno(error, path);
        return std::nullopt;
    }
    if (!S_ISDIR(st.st_mode)) {
        failWithErrno(error, path, ENOTDIR);
        return std::nullopt;
    }
    QStringList paths;
    if (!listBelow(path, QString(), paths, error))
        return std::nullopt;
    return paths;
}

bool createFile(const QString &path, const QByteArray &data, const QVariantMap &attributes, ZUNOError *error)
{
    if (!writeFileAtomically(path, data, error))
        return false;
    return attributes.isEmpty() || setAttributesOfItem(attributes, path, error);
}

bool createDirectory(const QString &path, const QVariantMap &attributes, ZUNOError *error)
{
    if (path.isEmpty())
        return failWithErrno(error, path, ENOENT);
    QStringList made;
    if (!makeFolders(path, made, error))
        return false;
    if (attributes.isEmpty())
        return true;
    for (const QString &folder : made) {
        if (!setAttributesOfItem(attributes, folder, error))
            return false;
    }
    return true;
}

bool removeItem(const QString &path, ZUNOError *error)
{
    if (path.isEmpty())
        return failWithErrno(error, path, ENOENT);
    return removeTree(encoded(path), error);
}

bool moveItem(const QString &from, const QString &to, ZUNOError *error)
{
    const QByteArray source = encoded(from);
    const QByteArray target = encoded(to);
    if (!lexists(source))
        return failWithErrno(error, from);
    if (to.isEmpty() || lexists(target))
        return failWithErrno(error, to, to.isEmpty() ? ENOENT : EEXIST);
    if (::rename(source.constData(), target.constData()) == 0)
        return true;
    if (errno != EXDEV)
        return failWithErrno(error, to);
    if (!copyItemTree(from, to, error)) {
        removeTree(target, nullptr);
        return false;
    }
    return removeItem(from, error);
}

QStringList globPaths(const QString &pattern)
{
    glob_t found{};
    QStringList paths;
    if (::glob(encoded(pattern).constData(), 0, nullptr, &found) == 0) {
        for (size_t i = 0; i < found.gl_pathc; ++i)
            paths << QFile::decodeName(found.gl_pathv[i]);
    }
    ::globfree(&found);
    return paths;
}

bool hasGlobCharacter(const QString &text)
{
    return text.contains(QLatin1Char('*')) || text.contains(QLatin1Char('?')) ||
           text.contains(QLatin1Char('['));
}

UniqueDescriptor createNewFile(const QString &path, int mode, ZUNOError *error)
{
    const QByteArray name = encoded(path);
    UniqueDescriptor file(
        ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode_t(mode)));
    if (!file.isOpen()) {
        failWithErrno(error, path);
        return file;
    }
    if (::fchmod(file.get(), mode_t(mode)) != 0) {
        failWithErrno(error, path);
        ::unlink(name.constData());
        file.reset();
    }
    return file;
}

std::optional<QByteArray> readRegularFile(const QString &path, qint64 limit, ZUNOError *error)
{
    // O_NONBLOCK: opening a FIFO for reading would wait for a writer.
    const UniqueDescriptor file(
        ::open(encoded(path).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!file.isOpen() || ::fstat(file.get(), &st) != 0) {
        failWithErrno(error, path);
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) {
        failWithErrno(error, path, EINVAL);
        return std::nullopt;
    }
    QByteArray data(qsizetype(std::max<qint64>(limit, 0)), Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < data.size()) {
        const ssize_t n = ::read(file.get(), data.data() + filled, size_t(data.size() - filled));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            failWithErrno(error, path);
            return std::nullopt;
        }
        if (n == 0)
            break;
        filled += n;
    }
    data.truncate(filled);
    return data;
}

QString makeTemporaryFile(const QString &parent, const QString &prefix)
{
    QByteArray pattern = encoded(joined(parent, prefix + QStringLiteral("XXXXXX")));
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        return QString();
    ::close(fd);
    return QFile::decodeName(pattern);
}

bool copyItemTree(const QString &source, const QString &destination, ZUNOError *error)
{
    if (source.isEmpty() || destination.isEmpty())
        return failWithErrno(error, source.isEmpty() ? source : destination, ENOENT);
    TreeCopier copier(error);
    struct stat st {};
    if (::lstat(encoded(source).constData(), &st) != 0)
        return failWithErrno(error, source);
    QStringList made;
    if (S_ISDIR(st.st_mode)) {
        if (!makeFolders(destination, made, error))
            return false;
        // The destination itself may be a link to a folder; what is below it never is. A copy
        // into its own source would walk what it has just written.
        const QString target = QFileInfo(destination).canonicalFilePath();
        const QString from = QFileInfo(source).canonicalFilePath();
        if (target == from || target.startsWith(joined(from, QString()))) {
            setError(error, ZUNOError::withMessage(NSPOSIXErrorDomain, EINVAL,
                                                   destination +
                                                       QStringLiteral(": Cannot copy a folder into itself")));
            return false;
        }
        return copier.copyEntries(encoded(source), encoded(target), st);
    }
    QString target = destination;
    struct stat existing {};
    if (::stat(encoded(destination).constData(), &existing) == 0 && S_ISDIR(existing.st_mode))
        target = joined(destination, QFileInfo(source).fileName());
    return makeFolders(QFileInfo(target).path(), made, error) &&
           copier.copyItem(encoded(source), encoded(target));
}

} // namespace zuno::platform
