#include "support/ZUNOTMP.h"
#include "platform/CurrentProcess.h"
#include "platform/GraphicalSession.h"
#include "platform/Groups.h"
#include "platform/LowLevelIO.h"
#include "platform/PathMap.h"
#include "platform/PrivilegeBackend.h"
#include "support/FolderItems.h"
#include "support/PERMISSIONS.h"
#include "support/ZUNORUN.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>

namespace zuno::support::ZUNOTMP {

namespace {

const QString kApplicationSupport = QStringLiteral("/Library/Application Support/ZUNO");
const QString kRootTemp = QStringLiteral("/Library/Application Support/ZUNO/tmp");

bool isPrivateFolder(const QString &path)
{
    const FolderItems::ItemInfo info = FolderItems::inspect(path);
    return info.isDirectory && info.owner == platform::effectiveUserId() && info.permissions == 0700;
}

// Makes path a private folder of the user, replacing whatever else is there.
bool makePrivateFolder(const QString &path)
{
    if (isPrivateFolder(path))
        return true;
    FolderItems::removeItem(path);
    QDir().mkpath(QFileInfo(path).path());
    FolderItems::createDirectories(path, PERMISSIONS::permissionsDictionaryWithPermissions(0700));
    return isPrivateFolder(path);
}

// When another user holds the expected name in the shared temporary folder, the process
// uses a fresh folder of its own with an unpredictable name instead.
QString fallbackPrivateFolder(const QString &systemTemp)
{
    static QMutex mutex;
    static QString folder;
    QMutexLocker lock(&mutex);
    if (!folder.isEmpty() && isPrivateFolder(folder))
        return folder;
    folder =
        platform::makePrivateFolder(systemTemp, QStringLiteral("ZUNO-%1-").arg(platform::effectiveUserId()));
    return folder;
}

} // namespace

QString zunoTmpDir()
{
    return isRunningAsRoot() ? rootTempDir() : nonRootTempDir();
}

QString zunoTmpFile(const QString &name)
{
    return zunoTmpDir() + QLatin1Char('/') + name;
}

QString rootTempDir()
{
    const QString path = platform::mapPath(kRootTemp);
    const FolderItems::ItemInfo info = FolderItems::inspect(path);
    if (info.isDirectory) {
        resetTmpDirPermissions();
    } else {
        if (info.exists)
            FolderItems::removeItem(path);
        ZUNORUN::createDirectoryWithPermissionsAtPath(path);
    }
    resetApplicationSupportZUNOPermissions();
    return path;
}

QString nonRootTempDir()
{
    const QString runtime = nsTempDir();
    const QString systemTemp = platform::mapPath(QStringLiteral("/private/tmp"));
    const QString path = runtime.isNull()
                             ? systemTemp + QStringLiteral("/ZUNO-%1").arg(platform::effectiveUserId())
                             : runtime + QStringLiteral("/ZUNO");
    if (makePrivateFolder(path))
        return path;
    const QString fallback = fallbackPrivateFolder(systemTemp);
    return fallback.isEmpty() ? path : fallback;
}

QString nsTempDir()
{
    const QString runtime = platform::currentDisplayEnvironment().runtimeFolder;
    if (!QDir::isAbsolutePath(runtime))
        return QString();
    const FolderItems::ItemInfo info = FolderItems::inspect(runtime);
    return info.isDirectory && info.owner == platform::effectiveUserId() ? runtime : QString();
}

void resetApplicationSupportZUNOPermissions()
{
    FolderItems::setDirectoryAttributes(platform::mapPath(kApplicationSupport),
                                        PERMISSIONS::permissionsDictionaryWithOwner(0, 0, 0755));
}

void resetTmpDirPermissions()
{
    FolderItems::setDirectoryAttributes(
        platform::mapPath(kRootTemp),
        PERMISSIONS::permissionsDictionaryWithOwner(0, platform::kAdminGroupId, 0700));
}

bool isRunningAsRoot()
{
    return platform::runningAsRoot();
}

} // namespace zuno::support::ZUNOTMP
