/*
 * Decides from the path's text alone whether a removal is refused. defaultPolicy() supplies the
 * folder lists, and refusalReason() tests them in a fixed order: alwaysDenied, allowedFolders,
 * deniedFolders. The first match settles the answer, and a path that matches none gets a null
 * string.
 */
#include "platform/SafeRemoval.h"

#include "platform/PathMap.h"
#include "platform/ToolMap.h"

#include <QDir>

namespace zuno::platform {

namespace {

bool isInside(const QString &path, const QString &folder)
{
    // "/lib*" is cut to the prefix "/lib", which matches /lib64 as well as /lib/x.
    if (folder.endsWith(QLatin1Char('*')))
        return path.startsWith(folder.chopped(1));
    // The added slash keeps /usrdata from counting as inside /usr.
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

bool isStrictlyInside(const QString &path, const QStringList &folders)
{
    for (const QString &folder : folders) {
        if (path.startsWith(folder + QLatin1Char('/')))
            return true;
    }
    return false;
}

// The result points into folders, so it is valid only while that list lives unchanged.
const QString *firstFolderHolding(const QString &path, const QStringList &folders)
{
    for (const QString &folder : folders) {
        if (isInside(path, folder))
            return &folder;
    }
    return nullptr;
}

} // namespace

SafeRemoval::Policy SafeRemoval::defaultPolicy()
{
    Policy policy;
    policy.deniedFolders = {"/usr",  "/bin", "/sbin", "/lib*", "/etc",     "/boot",
                            "/proc", "/sys", "/dev",  "/run",  "/var/lib", "/snap"};
    policy.allowedFolders = {"/usr/local"};
    policy.alwaysDenied = {QStringLiteral("/usr/local/zuno"),
                           mapPath(QStringLiteral("/Library/Application Support/ZUNO")),
                           mapPath(QStringLiteral("/Library/Logs/ZUNO")),
                           mapPath(QStringLiteral("/Library/Preferences")), libexecDir()};
    return policy;
}

QString SafeRemoval::refusalReason(const QString &path, const Policy &policy)
{
    if (!path.startsWith(QLatin1Char('/')))
        return QStringLiteral("not an absolute path");
    const QString clean = QDir::cleanPath(path);
    // One trailing slash passes: /opt/app/ cleans to /opt/app, which equals path once the slash is
    // put back.
    if (clean != path && clean + QLatin1Char('/') != path) // "//", "." or ".." in it
        return QStringLiteral("not a plain path");
    if (clean == QStringLiteral("/"))
        return QStringLiteral("the root folder");
    if (const QString *folder = firstFolderHolding(clean, policy.alwaysDenied))
        return QStringLiteral("inside %1").arg(*folder);
    // Must come before the denied folders: /usr/local/foo is also under /usr, while /usr/local
    // itself falls through and is refused.
    if (isStrictlyInside(clean, policy.allowedFolders))
        return QString();
    if (const QString *folder = firstFolderHolding(clean, policy.deniedFolders))
        return QStringLiteral("a system place (%1)").arg(*folder);
    return QString();
}

} // namespace zuno::platform
