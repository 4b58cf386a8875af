#include "support/FolderItems.h"
#include "platform/Groups.h"
#include "platform/SafeRemoval.h"
#include "support/PERMISSIONS.h"

#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zuno::support::FolderItems {

ItemInfo inspect(const QString &path)
{
    struct stat st {};
    if (lstat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {true, S_ISDIR(st.st_mode), uint(st.st_uid), uint(st.st_gid), uint(st.st_mode & 07777)};
}

void removeItem(const QString &path)
{
    zuno::platform::SafeRemoval::removeItem(path);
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
