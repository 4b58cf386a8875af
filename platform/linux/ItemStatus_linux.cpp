/*
 * Answers questions about items in the file system, such as their status, a folder's entries or a
 * link's target, from byte-string paths through plain system calls. The queries return nullopt
 * when the system call that starts them fails. Both status queries share one conversion from
 * struct stat and differ in whether a final link is followed.
 */
#include "platform/ItemStatus.h"

#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace zuno::platform {

// Linux keeps the traditional encoding: a mode is stored as the system gives it.
static_assert(S_IFMT == ItemStatus::TypeMask && S_IFSOCK == ItemStatus::Socket &&
              S_IFLNK == ItemStatus::SymbolicLink && S_IFREG == ItemStatus::Regular &&
              S_IFBLK == ItemStatus::BlockDevice && S_IFDIR == ItemStatus::Directory &&
              S_IFCHR == ItemStatus::CharacterDevice && S_IFIFO == ItemStatus::Fifo);

namespace {

// Converts each field to a fixed-size type; times keep seconds and nanoseconds apart, so no
// precision is lost.
ItemStatus statusFromStat(const struct stat &st)
{
    ItemStatus status;
    status.mode = quint32(st.st_mode);
    status.owner = quint32(st.st_uid);
    status.group = quint32(st.st_gid);
    status.size = qint64(st.st_size);
    status.linkCount = quint64(st.st_nlink);
    status.device = quint64(st.st_dev);
    status.inode = quint64(st.st_ino);
    status.specialDevice = quint64(st.st_rdev);
    status.accessTime = {qint64(st.st_atim.tv_sec), qint64(st.st_atim.tv_nsec)};
    status.modificationTime = {qint64(st.st_mtim.tv_sec), qint64(st.st_mtim.tv_nsec)};
    status.changeTime = {qint64(st.st_ctim.tv_sec), qint64(st.st_ctim.tv_nsec)};
    return status;
}

} // namespace

std::optional<ItemStatus> itemStatus(const QByteArray &path)
{
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0)
        return std::nullopt;
    return statusFromStat(st);
}

// A link whose target is missing gives nullopt here, while itemStatus still describes the link
// itself.
std::optional<ItemStatus> itemStatusThroughLinks(const QByteArray &path)
{
    struct stat st {};
    if (::stat(path.constData(), &st) != 0)
        return std::nullopt;
    return statusFromStat(st);
}

std::optional<QList<QByteArray>> folderEntryNames(const QByteArray &path)
{
    const std::unique_ptr<DIR, int (*)(DIR *)> folder(::opendir(path.constData()), ::closedir);
    if (!folder)
        return std::nullopt;
    QList<QByteArray> names;
    while (const dirent *entry = ::readdir(folder.get())) {
        // Copied at once, since the next readdir may overwrite the entry.
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.append(name);
    }
    return names;
}

std::optional<QByteArray> linkTarget(const QByteArray &path)
{
    QByteArray buffer(4096, Qt::Uninitialized);
    const ssize_t length = ::readlink(path.constData(), buffer.data(), size_t(buffer.size()));
    if (length < 0)
        return std::nullopt;
    // readlink adds no terminating null, so its count alone tells where the target ends.
    return buffer.left(length);
}

UniqueDescriptor openForReading(const QByteArray &path, bool followLink)
{
    // O_NOFOLLOW concerns the last component only: a link there fails the open, while links in the
    // folders before it are still followed.
    return UniqueDescriptor(::open(path.constData(), O_RDONLY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW)));
}

} // namespace zuno::platform
