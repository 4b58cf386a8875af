#include "support/FolderItems.h"
#include "platform/Groups.h"
#include "platform/ItemStatus.h"
#include "platform/LowLevelIO.h"
#include "platform/SafeRemoval.h"
#include "support/PERMISSIONS.h"

#include <QFile>
#include <QFileInfo>

namespace zuno::support::FolderItems {

ItemInfo inspect(const QString &path)
{
    const auto status = platform::itemStatus(QFile::encodeName(path));
    if (!status)
        return {};
    return {true, status->isDirectory(), status->owner, status->group, status->mode & 07777};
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
    if (platform::makeFolder(path, 0700))
        setDirectoryAttributes(path, attributes);
}

void setDirectoryAttributes(const QString &path, const QVariantMap &attributes)
{
    using namespace PERMISSIONS;
    const auto given = [&](const QString &key) {
        return attributes.contains(key) ? std::optional<uint>(attributes.value(key).toUInt()) : std::nullopt;
    };
    const std::optional<uint> group = given(NSFileGroupOwnerAccountID);
    platform::setFolderOwnerAndMode(path, given(NSFileOwnerAccountID),
                                    group ? std::optional<uint>(platform::hostGroupId(*group)) : std::nullopt,
                                    given(NSFilePosixPermissions));
}

} // namespace zuno::support::FolderItems
