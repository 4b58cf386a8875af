#include "packaging/ZUNOPkgArchive.h"

#include "core/ZUNOFileInfo.h"
#include "packaging/ZUNOPkgInfoPlist.h"
#include "platform/FileSystem.h"
#include "platform/Trace.h"

#include <algorithm>

namespace zuno::packaging {

namespace {

const QString kBundleResourcesFolder = QStringLiteral("Resources");

// "<folder>/*", which the file manager reads as the folder's whole contents; an unset folder
// stays unset so that the copy fails on its blank path.
QString contentsPattern(const QString &folder)
{
    if (folder.isEmpty())
        return QString();
    return folder.endsWith(QLatin1Char('/')) ? folder + QLatin1Char('*') : folder + QStringLiteral("/*");
}

} // namespace

ZUNOPkgArchive::ZUNOPkgArchive(const QString &archiveFile) : ZUNOBasePkgArchive(archiveFile) {}

QString ZUNOPkgArchive::contentsPath(const QString &relative) const
{
    return archiveFile() + QStringLiteral("/Contents/") + relative;
}

bool ZUNOPkgArchive::failWithManagerError(const QString &line, const QString &detail)
{
    // Some failures (a blank path) leave only a title and message: the failure still needs an
    // error to report.
    if (mgr().error().isNull())
        mgr().makeErrorFromLastErrorTitleAndMessage();
    setLastError(mgr().error());
    const QString reason = mgr().error().localizedDescription();
    ZUNO_TRACE_ERROR(detail.isNull() ? line.arg(reason) : line.arg(reason, detail));
    return false;
}

bool ZUNOPkgArchive::buildFileStructure()
{
    if (mgr().createDirectoryAtPath(contentsPath(kBundleResourcesFolder)))
        return true;
    return failWithManagerError(QStringLiteral("Failed to create PKG file structure: %1"));
}

bool ZUNOPkgArchive::buildPackageMetadata()
{
    if (!mgr().copyItemAtPath(infoPlistPath(), contentsPath(QStringLiteral("Info.plist"))))
        return failWithManagerError(QStringLiteral("Failed to copy Info.plist to PKG: %1"));
    const ZUNOPkgInfoPlist plist = ZUNOPkgInfoPlist::fromPlistFile(infoPlistPath());
    const QString version =
        QStringLiteral("major: %1\nminor: %2").arg(plist.ifMajorVersion(), plist.ifMinorVersion());
    return writeReadableFile(
               QStringLiteral("Resources/package_version"), version,
               QStringLiteral("Failed to create package_version file in PKG: %1\n%2"), version,
               QStringLiteral("Failed to update file permissions for package_version file in PKG: %1\n%2")) &&
           writeReadableFile(
               QStringLiteral("PkgInfo"), QStringLiteral("pkmkrpkg1"),
               QStringLiteral("Failed to create PkgInfo file in PKG: %1"), QString(),
               QStringLiteral("Failed to update file permissions for PkgInfo file in PKG: %1\n%2"));
}

bool ZUNOPkgArchive::writeReadableFile(const QString &relative, const QString &text,
                                       const QString &failureLine, const QString &failureDetail,
                                       const QString &permissionsLine)
{
    const QString path = contentsPath(relative);
    if (!mgr().createFileAtPathStringContents(path, text))
        return failWithManagerError(failureLine, failureDetail);
    core::ZUNOFileAttributes attributes(core::ZUNOFileInfo(path).attributes().perms());
    attributes.setGroupReadable(true);
    attributes.setWorldReadable(true);
    if (mgr().setPermissions(attributes, path))
        return true;
    return failWithManagerError(permissionsLine, path);
}

bool ZUNOPkgArchive::buildCompressedArchive()
{
    // Unlike a bare privileged run, this also fails when ditto wrote nothing.
    return createDittoArchive(contentsPath(QStringLiteral("Archive.pax.gz")), contentRootPath());
}

bool ZUNOPkgArchive::buildBillOfMaterials()
{
    return createBomFile(contentsPath(QStringLiteral("Archive.bom")), contentRootPath());
}

bool ZUNOPkgArchive::buildLocalizations()
{
    return copyContentsToResources(m_localizationsPath,
                                   QStringLiteral("Failed to copy localizations to PKG: %1"));
}

bool ZUNOPkgArchive::buildScripts()
{
    return copyContentsToResources(scriptsPath(), QStringLiteral("Failed to copy scripts to PKG: %1"));
}

bool ZUNOPkgArchive::copyContentsToResources(const QString &folder, const QString &failureLine)
{
    if (mgr().copyItemAtPath(contentsPattern(folder), contentsPath(kBundleResourcesFolder)))
        return true;
    return failWithManagerError(failureLine);
}

bool ZUNOPkgArchive::extractMetadataFiles()
{
    const bool infoPlistCopied =
        mgr().copyItemAtPath(contentsPath(QStringLiteral("Info.plist")), infoPlistPath());
    const bool localizationsCopied = extractLocalizations();
    const bool scriptsCopied = extractScriptsFrom(contentsPath(kBundleResourcesFolder));
    return infoPlistCopied && localizationsCopied && scriptsCopied;
}

bool ZUNOPkgArchive::extractLocalizations()
{
    return copyLocalizationFolders(contentsPath(kBundleResourcesFolder), m_localizationsPath);
}

} // namespace zuno::packaging
