#include "support/ZUNORUN.h"
#include "platform/Groups.h"
#include "platform/PathMap.h"
#include "support/FolderItems.h"
#include "support/PERMISSIONS.h"
#include "support/ZUNOManipulation.h"

namespace zuno::support::ZUNORUN {

namespace {

QString appendingPathComponent(const QString &folder, const QString &name)
{
    return folder + QLatin1Char('/') + ZUNOManipulation::removeLeadingSlashes(name);
}

} // namespace

QString zunoRunDir()
{
    return manageRunFolder(platform::mapPath(QStringLiteral("/Library/Application Support/ZUNO/run")));
}

QString legacyZunoRunDir()
{
    return manageRunFolder(platform::mapPath(QStringLiteral("/private/var/run/zuno")));
}

QString zunoRunFile(const QString &name)
{
    return appendingPathComponent(zunoRunDir(), name);
}

QString legacyZunoRunFile(const QString &name)
{
    return appendingPathComponent(legacyZunoRunDir(), name);
}

QString checkForTasksFile()
{
    return legacyZunoRunFile(QStringLiteral("checkForTasks"));
}

QString enrollLockFile()
{
    return legacyZunoRunFile(QStringLiteral("zunoEnroll"));
}

QString reEnrollLockFile()
{
    return zunoRunFile(QStringLiteral("zunoReEnroll"));
}

QString updateAlreadyInProgressLockFile()
{
    return zunoRunFile(QStringLiteral("zunoUpdateAlreadyInProgress"));
}

QString manageRunFolder(const QString &path)
{
    if (FolderItems::inspect(path).exists)
        checkPermissionsAtPath(path);
    else
        createDirectoryWithPermissionsAtPath(path);
    return path;
}

void checkPermissionsAtPath(const QString &path)
{
    const FolderItems::ItemInfo info = FolderItems::inspect(path);
    if (info.isDirectory && info.permissions == 0700 && info.owner == 0 &&
        info.group == platform::hostGroupId(platform::kAdminGroupId))
        return;
    FolderItems::removeItem(path);
    createDirectoryWithPermissionsAtPath(path);
}

void createDirectoryWithPermissionsAtPath(const QString &path)
{
    FolderItems::createDirectories(
        path, PERMISSIONS::permissionsDictionaryWithOwner(0, platform::kAdminGroupId, 0700));
}

} // namespace zuno::support::ZUNORUN
