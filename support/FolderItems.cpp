#include "support/FolderItems.h"
#include "platform/Groups.h"
#include "support/PERMISSIONS.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zuno::support::FolderItems {

namespace {

// Removes the entry name of the open directory parent; descends through directory
// descriptors opened without following links, so a link is only ever unlinked.
void removeEntry(int parent, const char *name)
{
    if (unlinkat(parent, name, 0) == 0 || (errno != EISDIR && errno != EPERM))
        return;
    const int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    DIR *dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        return;
    }
    while (const dirent *entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            removeEntry(dirfd(dir), entry->d_name);
    }
    closedir(dir);
    unlinkat(parent, name, AT_REMOVEDIR);
}

} // namespace

ItemInfo inspect(const QString &path)
{
    struct stat st {};
    if (lstat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {true, S_ISDIR(st.st_mode), uint(st.st_uid), uint(st.st_gid), uint(st.st_mode & 07777)};
}

void removeItem(const QString &path)
{
    const QFileInfo info(path);
    const int parent = open(QFile::encodeName(info.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0)
        return;
    removeEntry(parent, QFile::encodeName(info.fileName()).constData());
    close(parent);
}

void createDirectories(const QString &path, const QVariantMap &attributes)
{
    const QString parent = QFileInfo(path).path();
    if (parent != path && !inspect(parent).exists)
        createDirectories(parent, attributes);
    if (mkdir(QFile::encodeName(path).constData(), 0700) == 0)
        setDirectoryAttributes(path, attributes);
}

void setDirectoryAttributes(const QString &path, const QVariantMap &attributes)
{
    const int fd = open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    using namespace PERMISSIONS;
    if (attributes.contains(NSFileOwnerAccountID) || attributes.contains(NSFileGroupOwnerAccountID)) {
        const auto id = [&](const QString &key) {
            return attributes.contains(key) ? attributes.value(key).toUInt() : uint(-1);
        };
        const uint group = id(NSFileGroupOwnerAccountID);
        // Failing without privileges is expected: the folder then keeps its owner.
        [[maybe_unused]] const int ignored = fchown(
            fd, id(NSFileOwnerAccountID), group == uint(-1) ? group : zuno::platform::hostGroupId(group));
    }
    if (attributes.contains(NSFilePosixPermissions))
        fchmod(fd, attributes.value(NSFilePosixPermissions).toUInt() & 07777);
    close(fd);
}

} // namespace zuno::support::FolderItems
