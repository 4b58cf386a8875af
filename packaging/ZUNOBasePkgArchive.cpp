#include "packaging/ZUNOBasePkgArchive.h"

#include "core/ZUNOErrors.h"
#include "core/ZUNOFileInfo.h"
#include "packaging/ToolOutput.h"
#include "packaging/ZUNODmgArchive.h"
#include "platform/FileSystem.h"
#include "platform/Trace.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <functional>

namespace zuno::packaging {

namespace {

const QString kDitto = QStringLiteral("/usr/bin/ditto");
const QString kMkbom = QStringLiteral("/usr/bin/mkbom");
const QString kInstaller = QStringLiteral("/usr/sbin/installer");
const QString kTempImageName = QStringLiteral("zuno_temp.dmg");
const QString kTempVolumeName = QStringLiteral("ZUNO Temp Archive");
const QString kDisabledSuffix = QStringLiteral(".disabled");
// What the second install attempt adds to the image's size.
constexpr quint64 kRetryExtraKilobytes = 500000;

// The install scripts of a bundle package, in the order they are switched.
const QStringList &installScripts()
{
    static const QStringList names = {
        QStringLiteral("InstallationCheck"), QStringLiteral("VolumeCheck"), QStringLiteral("preflight"),
        QStringLiteral("preinstall"),        QStringLiteral("preupgrade"),  QStringLiteral("postflight"),
        QStringLiteral("postinstall"),       QStringLiteral("postupgrade"),
    };
    return names;
}

// The script patterns "pre*", "post*" and "*Check" as a shell reads them: "*" never
// matches a leading ".".
const QList<std::function<bool(const QString &)>> &scriptPatterns()
{
    static const QList<std::function<bool(const QString &)>> patterns = {
        [](const QString &name) { return name.startsWith(QLatin1String("pre")); },
        [](const QString &name) { return name.startsWith(QLatin1String("post")); },
        [](const QString &name) {
            return name.endsWith(QLatin1String("Check")) && !name.startsWith(QLatin1Char('.'));
        },
    };
    return patterns;
}

QString errorText(const ZUNOError &error)
{
    return error.isNull() ? QString() : error.localizedDescription();
}

} // namespace

ZUNOBasePkgArchive::ZUNOBasePkgArchive(const QString &archiveFile) : ZUNOArchive(archiveFile) {}

// --- Build ---------------------------------------------------------------------------------

bool ZUNOBasePkgArchive::build()
{
    clearError();
    setDefaultActivity(QStringLiteral("Creating PKG archive"));
    delegateStarted();
    setDestinationProgress(0);
    const bool built = buildPackageStructure() && buildArchive() && buildResources() && buildFinalize();
    delegateUpdate(100, QStringLiteral("Completing package creation..."));
    delegateFinished(built);
    return built;
}

bool ZUNOBasePkgArchive::buildPackageStructure()
{
    beginStep(10, QStringLiteral("Creating package..."));
    if (!buildFileStructure())
        return false;
    beginStep(20, QStringLiteral("Building PKG metadata..."));
    return buildPackageMetadata();
}

bool ZUNOBasePkgArchive::buildArchive()
{
    beginStep(30, QStringLiteral("Creating Archive..."));
    if (!buildCompressedArchive())
        return false;
    clearError();
    beginStep(55, QStringLiteral("Creating Bill of Materials..."));
    return buildBillOfMaterials();
}

bool ZUNOBasePkgArchive::buildResources()
{
    beginStep(80, QStringLiteral("Copying Localizations..."));
    if (!buildLocalizations())
        return false;
    beginStep(90, QStringLiteral("Copying scripts..."));
    return buildScripts();
}

bool ZUNOBasePkgArchive::buildFileStructure()
{
    return true;
}

bool ZUNOBasePkgArchive::buildPackageMetadata()
{
    return true;
}

bool ZUNOBasePkgArchive::buildCompressedArchive()
{
    return true;
}

bool ZUNOBasePkgArchive::buildBillOfMaterials()
{
    return true;
}

bool ZUNOBasePkgArchive::buildLocalizations()
{
    return true;
}

bool ZUNOBasePkgArchive::buildScripts()
{
    return true;
}

bool ZUNOBasePkgArchive::buildFinalize()
{
    return true;
}

bool ZUNOBasePkgArchive::extractMetadataFiles()
{
    return true;
}

// --- Extraction ----------------------------------------------------------------------------

bool ZUNOBasePkgArchive::extract()
{
    clearError();
    setDefaultActivity(QStringLiteral("Extracting PKG contents"));
    delegateStarted();
    const bool extracted = extractPayload() && extractMetadata();
    delegateUpdate(100, QStringLiteral("Completing package extraction..."));
    delegateFinished(extracted);
    return extracted;
}

bool ZUNOBasePkgArchive::extractPayload()
{
    const QString folder = core::ZUNOFileManager::tempDirectory();
    if (folder.isNull()) {
        setLastError(ZUNOError::withMessage(core::ZUNOCoreErrorDomain, 1101,
                                            QStringLiteral("Unable to create a temporary folder")));
        return false;
    }
    const QString imagePath = folder + QLatin1Char('/') + kTempImageName;
    beginRange(0, 10, QStringLiteral("Creating temporary disk image..."));
    // The image reports to this archive's delegate as itself.
    ZUNODmgArchive image(imagePath);
    image.setDelegate(delegate());
    const quint64 kilobytes = calculateEstimatedDecompressedSize();
    bool installed = installAttempt(image, kilobytes);
    if (!installed) {
        // A failed mount leaves the image file behind, and hdiutil creates no image over it.
        if (itemExists(imagePath))
            m_mgr.removeItemAtPath(imagePath);
        clearError();
        installed = installAttempt(image, kilobytes + kRetryExtraKilobytes);
    }
    cleanTempExtractFiles(m_mgr);
    image.unmount();
    if (itemExists(imagePath))
        m_mgr.removeItemAtPath(imagePath);
    QDir().rmdir(folder);
    return installed;
}

bool ZUNOBasePkgArchive::installAttempt(ZUNODmgArchive &image, quint64 kilobytes)
{
    return mountInstallDmg(image, kilobytes) && installPackageToDmg(image) && copySourceFilesFromDmg(image);
}

quint64 ZUNOBasePkgArchive::calculateEstimatedDecompressedSize() const
{
    return ((core::ZUNOFileInfo(archiveFile()).calculateContentSize() >> 10) + 1) * 8;
}

bool ZUNOBasePkgArchive::mountInstallDmg(ZUNODmgArchive &image)
{
    return mountInstallDmg(image, calculateEstimatedDecompressedSize());
}

bool ZUNOBasePkgArchive::mountInstallDmg(ZUNODmgArchive &image, quint64 kilobytes)
{
    image.setArchiveName(kTempVolumeName);
    if (!image.createEmptyArchive(kilobytes)) {
        setLastError(image.lastError());
        fail(QStringLiteral("Failed to create empty DMG file"),
             QStringLiteral("Failed to create empty DMG file: %1\n%2")
                 .arg(image.archiveFile(), errorText(image.lastError())));
        return false;
    }
    beginRange(0, 30, QStringLiteral("Mounting temporary disk image..."));
    if (!image.mount().isNull())
        return true;
    setLastError(image.lastError());
    fail(QStringLiteral("Unable to mount temporary disk image %1").arg(image.archiveFile()),
         QStringLiteral("Unable to mount temporary DMG %1\n%2")
             .arg(image.archiveFile(), errorText(image.lastError())));
    return false;
}

bool ZUNOBasePkgArchive::installPackageToDmg(ZUNODmgArchive &image)
{
    beginStep(50, QStringLiteral("Installing package to temporary disk image..."));
    const QString package = disableInstallScripts();
    ZUNOError error;
    qint64 returnCode = -1;
    const QString output = runAdminTool(kInstaller,
                                        {QStringLiteral("-pkg"), package, QStringLiteral("-target"),
                                         image.volumePath(), QStringLiteral("-verboseR")},
                                        &m_mgr, &error, &returnCode);
    if (!error.isNull())
        setLastError(error);
    // The installer also ends with status 0 when the install failed; its output says so.
    const bool installed =
        gaveOutput(output) && error.isNull() && returnCode <= 0 && !output.contains(QLatin1String("failed"));
    if (!installed) {
        fail(QStringLiteral("Failed to install PKG into temporary disk image. %1").arg(output),
             QStringLiteral("Failed to install PKG into DMG:\nPKG: %1\nDMG: %2\n%3\n%4")
                 .arg(package, image.archiveFile(), errorText(error), output));
        discardImage(image);
    }
    reenableInstallScripts();
    return installed;
}

bool ZUNOBasePkgArchive::copySourceFilesFromDmg(ZUNODmgArchive &image)
{
    beginStep(75, QStringLiteral("Creating source from disk image..."));
    const QString source = image.volumePath() + QStringLiteral("/*");
    if (m_mgr.copyItemAtPath(source, contentRootPath()))
        return true;
    setLastError(m_mgr.error());
    fail(QStringLiteral("Unable to copy contents of temporary temporary disk image."),
         QStringLiteral("Unable to copy contents of temporary DMG %1").arg(source));
    discardImage(image);
    return false;
}

void ZUNOBasePkgArchive::discardImage(ZUNODmgArchive &image)
{
    if (itemExists(image.archiveFile()))
        m_mgr.removeItemAtPath(image.archiveFile());
    image.unmount();
}

bool ZUNOBasePkgArchive::extractMetadata()
{
    beginStep(95, QStringLiteral("Preserving package resources..."));
    return extractMetadataFiles();
}

// --- Shared tool runs ----------------------------------------------------------------------

bool ZUNOBasePkgArchive::extractWithDitto(const QString &archive, const QString &folder)
{
    ZUNOError error;
    const QString output = runTool(kDitto, {QStringLiteral("-xz"), archive, folder}, nullptr, &error);
    if (gaveOutput(output) && error.isNull())
        return true;
    setLastError(error);
    fail(QStringLiteral("Failed to extract embedded archive into a temp directory"),
         QStringLiteral(
             "Failed to extract embedded archive into temp directory:\nARCHIVE FILE: %1\nTemp dir: %2\n%3")
             .arg(archive, folder, errorText(error)));
    return false;
}

bool ZUNOBasePkgArchive::createDittoArchive(const QString &archive, const QString &folder)
{
    ZUNOError error;
    const QString output = runAdminTool(kDitto, {QStringLiteral("-cz"), folder, archive}, &m_mgr, &error);
    if (producedFile(archive, output, error))
        return true;
    fail(QStringLiteral("Failed to create PKG Archive.pax.gz file"),
         QStringLiteral("Failed to create PKG Archive.pax.gz file: %1").arg(errorText(lastError())));
    return false;
}

bool ZUNOBasePkgArchive::createBomFile(const QString &bom, const QString &folder)
{
    ZUNOError error;
    const QString output = runAdminTool(kMkbom, {folder, bom}, &m_mgr, &error);
    if (producedFile(bom, output, error))
        return true;
    fail(QStringLiteral("Failed to create PKG BOM file."),
         QStringLiteral("Failed to create PKG BOM file: %1").arg(errorText(lastError())));
    return false;
}

// A privileged run never learns the tool's exit status and its output is empty on success
// and on many failures alike, so only the product tells.
bool ZUNOBasePkgArchive::producedFile(const QString &product, const QString &output,
                                      const ZUNOError &runError)
{
    if (!gaveOutput(output) || !runError.isNull()) {
        setLastError(runError);
        return false;
    }
    const QFileInfo file(product);
    if (file.isFile() && file.size() > 0)
        return true;
    const QString reason =
        output.isEmpty() ? QStringLiteral("Nothing was written at '%1'").arg(product) : output;
    setLastError(core::ZUNOErrors::buildErrorWithErrCode(1101, core::ZUNOCoreTaskObjectKey, reason));
    return false;
}

bool ZUNOBasePkgArchive::extractScriptsFrom(const QString &folder)
{
    QStringList names = platform::contentsOfDirectory(folder).value_or(QStringList());
    std::sort(names.begin(), names.end());
    QList<QStringList> groups;
    for (const auto &matches : scriptPatterns()) {
        groups << names;
        groups.last().removeIf([&](const QString &name) { return !matches(name); });
    }
    const bool anyScript = std::any_of(groups.cbegin(), groups.cend(),
                                       [](const QStringList &group) { return !group.isEmpty(); });
    // Several scripts copied to a path that is no folder would each replace the last.
    if (anyScript && !m_scriptsPath.isEmpty() &&
        !core::ZUNOFileManager::directoryExistsAtPath(m_scriptsPath) &&
        !m_mgr.createDirectoryAtPath(m_scriptsPath))
        return false;
    bool copiedAll = true;
    for (const QStringList &scripts : std::as_const(groups)) {
        // Each script is copied as the item it is: folder's own path may hold "[" or "*".
        const bool copied = std::all_of(scripts.cbegin(), scripts.cend(), [&](const QString &name) {
            return m_mgr.copyItemAtPath(folder + QLatin1Char('/') + name, m_scriptsPath);
        });
        copiedAll = copied && copiedAll;
    }
    return copiedAll;
}

bool ZUNOBasePkgArchive::copyLocalizationFolders(const QString &folder, const QString &destination)
{
    QStringList names = platform::contentsOfDirectory(folder).value_or(QStringList());
    // "*.lproj" as a shell reads it: "*" never matches a leading ".".
    names.removeIf([](const QString &name) {
        return !name.endsWith(QLatin1String(".lproj")) || name.startsWith(QLatin1Char('.'));
    });
    if (names.isEmpty())
        return true;
    // Several folders copied to a path that is no folder would each replace the last.
    if (!core::ZUNOFileManager::directoryExistsAtPath(destination) &&
        !m_mgr.createDirectoryAtPath(destination))
        return false;
    names.sort();
    // Each one as the item it is: the package's own path may hold "[" or "*".
    return std::all_of(names.cbegin(), names.cend(), [&](const QString &name) {
        return m_mgr.copyItemAtPath(folder + QLatin1Char('/') + name, destination);
    });
}

// --- Install scripts of a bundle package ---------------------------------------------------

bool ZUNOBasePkgArchive::disableScript(const QString &name)
{
    const QString script = archiveFile() + QStringLiteral("/Contents/Resources/") + name;
    return !itemExists(script) || m_mgr.moveItemAtPath(script, script + kDisabledSuffix);
}

bool ZUNOBasePkgArchive::enableScript(const QString &name)
{
    const QString script = archiveFile() + QStringLiteral("/Contents/Resources/") + name;
    return !itemExists(script + kDisabledSuffix) || m_mgr.moveItemAtPath(script + kDisabledSuffix, script);
}

QString ZUNOBasePkgArchive::disableInstallScripts()
{
    for (const QString &name : installScripts())
        disableScript(name);
    return archiveFile();
}

bool ZUNOBasePkgArchive::reenableInstallScripts()
{
    bool enabledAll = true;
    for (const QString &name : installScripts())
        enabledAll = enableScript(name) && enabledAll;
    return enabledAll;
}

void ZUNOBasePkgArchive::fail(const QString &description, const QString &line)
{
    setLastErrorDescription(description);
    ZUNO_TRACE_ERROR(line);
}

} // namespace zuno::packaging
