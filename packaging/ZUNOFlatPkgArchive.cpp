#include "packaging/ZUNOFlatPkgArchive.h"

#include "core/ZUNOFileManager.h"
#include "core/ZUNOLocalTask.h"
#include "packaging/ToolOutput.h"
#include "packaging/ZUNOFlatPkgDistributionXml.h"
#include "packaging/ZUNOPkgInfoPlist.h"
#include "packaging/format/FolderWalk.h"
#include "packaging/format/XarWriter.h"
#include "platform/FileSystem.h"
#include "platform/LowLevelIO.h"
#include "platform/PropertyList.h"
#include "platform/Trace.h"
#include "platform/XmlStreamGuard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QXmlStreamReader>

namespace zuno::packaging {

namespace {

const QString kPayloadPkg = QStringLiteral("payload.pkg");
const QString kFlatResourcesFolder = QStringLiteral("Resources");
const QString kPackageInfo = QStringLiteral("PackageInfo");
const QString kScripts = QStringLiteral("Scripts");
const QString kSourceFolder = QStringLiteral("pkgSource");

QString joined(const QString &folder, const QString &name)
{
    return folder + QLatin1Char('/') + name;
}

// The entries of one component folder as the layout lists them.
QStringList componentEntries(const QString &component, bool withScripts)
{
    QStringList entries{component};
    for (const char *name : {"PackageInfo", "Bom", "Payload"})
        entries << component + QLatin1Char('/') + QLatin1String(name);
    if (withScripts)
        entries << component + QStringLiteral("/Scripts");
    return entries;
}

// A plain run of tool in folder; true when it gave output and no error.
bool runInFolder(const QString &tool, const QStringList &args, const QString &folder, ZUNOError *error)
{
    core::ZUNOLocalTask task(tool, args);
    task.setCurrentDirectoryPath(folder);
    const QString output = task.runWithInputData(QByteArray(), error);
    return gaveOutput(output) && error->isNull();
}

} // namespace

ZUNOFlatPkgArchive::ZUNOFlatPkgArchive(const QString &archiveFile) : ZUNOBasePkgArchive(archiveFile) {}

QString ZUNOFlatPkgArchive::workPath(const QString &relative) const
{
    return joined(m_buildTempDir, relative);
}

bool ZUNOFlatPkgArchive::failWithManagerError(const QString &line)
{
    setLastError(mgr().error());
    ZUNO_TRACE_ERROR(line.arg(mgr().error().localizedDescription()));
    return false;
}

void ZUNOFlatPkgArchive::updateScriptsPaths()
{
    const QString preinstall = joined(scriptsPath(), QStringLiteral("preinstall"));
    if (!scriptsPath().isEmpty() && itemExists(preinstall))
        m_preinstall = preinstall;
    const QString postinstall = joined(scriptsPath(), QStringLiteral("postinstall"));
    if (!scriptsPath().isEmpty() && itemExists(postinstall))
        m_postinstall = postinstall;
}

// --- Build ---------------------------------------------------------------------------------

bool ZUNOFlatPkgArchive::buildFileStructure()
{
    m_buildTempDir = core::ZUNOFileManager::tempDirectory();
    m_payloadDir = workPath(kPayloadPkg);
    updateScriptsPaths();
    m_payload = std::make_shared<ZUNOFlatPkgPayload>(*this);
    m_payload->setBasePkgDir(m_payloadDir);
    m_payload->setPayloadPath(contentRootPath());
    m_payload->setScriptsPath(scriptsPath());
    if (!m_buildTempDir.isNull() && mgr().createDirectoryAtPath(workPath(kFlatResourcesFolder)) &&
        mgr().createDirectoryAtPath(m_payloadDir))
        return true;
    return failWithManagerError(QStringLiteral("Failed to create PKG file structure: %1"));
}

bool ZUNOFlatPkgArchive::buildPackageMetadata()
{
    const ZUNOPkgInfoPlist plist = ZUNOPkgInfoPlist::fromPlistFile(infoPlistPath());
    m_payload->setPkgInfo(std::make_shared<ZUNOFlatPkgInfoXml>(plist.packageInfo()));
    if (itemExists(infoPlistPath())) {
        // Copies the package can do without: their failures are not reported.
        mgr().copyItemAtPath(infoPlistPath(), workPath(kFlatResourcesFolder + QStringLiteral("/Info.plist")));
        const QString localizations =
            QFileInfo(infoPlistPath()).path() + QStringLiteral("/Resources/*.lproj");
        if (!core::ZUNOFileManager::filesForPathPattern(localizations).isEmpty())
            mgr().copyItemAtPath(localizations, workPath(kFlatResourcesFolder));
    }
    if (!m_preinstall.isNull())
        m_payload->pkgInfo()->setPreinstallScript(QStringLiteral("./preinstall"));
    if (!m_postinstall.isNull())
        m_payload->pkgInfo()->setPostinstallScript(QStringLiteral("./postinstall"));

    const QString emptyFolder = core::ZUNOFileManager::tempDirectory();
    if (!m_preflight.isNull())
        buildFlightComponent(QStringLiteral("preflight"), emptyFolder);
    if (!m_postflight.isNull())
        buildFlightComponent(QStringLiteral("postflight"), emptyFolder);
    if (!emptyFolder.isNull())
        mgr().removeItemAtPath(emptyFolder);

    const bool distributionWritten = writeDistribution(plist.infoString());
    return m_payload->buildPackageInfo() && distributionWritten;
}

void ZUNOFlatPkgArchive::buildFlightComponent(const QString &name, const QString &emptyFolder)
{
    const QString folder = workPath(name + QStringLiteral(".pkg"));
    ZUNOFlatPkgPayload component(*this);
    component.pkgInfo()->setBundleIdentifier(m_payload->pkgInfo()->bundleIdentifier() + QLatin1Char('.') +
                                             name);
    component.pkgInfo()->setPreinstallScript(QStringLiteral("./") + name);
    component.setBasePkgDir(folder);
    component.setPayloadPath(emptyFolder);
    component.setScriptsPath(scriptsPath());
    if (mgr().createDirectoryAtPath(folder) && component.buildPackage())
        return;
    failWithManagerError(
        QStringLiteral("Failed to create flat PKG %1 action: %2").arg(name, QStringLiteral("%1")));
}

bool ZUNOFlatPkgArchive::writeDistribution(const QString &title)
{
    ZUNOFlatPkgDistributionXml distribution(m_payload->pkgInfo());
    distribution.setTitle(title);
    distribution.setPreflightScript(m_preflight);
    distribution.setPostflightScript(m_postflight);
    if (mgr().writeString(distribution.xml(), workPath(QStringLiteral("Distribution"))))
        return true;
    return failWithManagerError(QStringLiteral("Failed to create PKG Distribution XML file: %1"));
}

bool ZUNOFlatPkgArchive::buildCompressedArchive()
{
    return m_payload->buildPayload();
}

bool ZUNOFlatPkgArchive::buildBillOfMaterials()
{
    return m_payload->buildBillOfMaterials();
}

bool ZUNOFlatPkgArchive::buildScripts()
{
    return m_payload->buildScripts();
}

bool ZUNOFlatPkgArchive::buildFinalize()
{
    const bool written = createArchiveFile(archiveFile(), topLevelFiles());
    if (!written) {
        ZUNO_TRACE_ERROR(QStringLiteral("Error: unable to create flat package archive: %1 (%2)")
                             .arg(archiveFile(), lastError().localizedDescription()));
    }
    mgr().removeItemAtPath(m_buildTempDir);
    return written;
}

QStringList ZUNOFlatPkgArchive::topLevelFiles() const
{
    QStringList entries{QStringLiteral("Distribution"), kFlatResourcesFolder};
    walkFolder(workPath(kFlatResourcesFolder), [&](const FolderItem &item) {
        if (item.relativePath != ".")
            entries << kFlatResourcesFolder + QString::fromUtf8(item.relativePath.mid(1));
        return true;
    });
    if (!m_preflight.isNull())
        entries << componentEntries(QStringLiteral("preflight.pkg"), true);
    entries << componentEntries(kPayloadPkg, !scriptsPath().isNull());
    if (!m_postflight.isNull())
        entries << componentEntries(QStringLiteral("postflight.pkg"), true);
    return entries;
}

bool ZUNOFlatPkgArchive::createArchiveFile(const QString &path, const QStringList &contents)
{
    XarWriter writer;
    ZUNOError error;
    if (!writer.open(path, &error)) {
        setLastError(error);
        ZUNO_TRACE_ERROR(
            QStringLiteral("Failed to create flat PKG into temp directory:\nPKG: %1\nTemp dir: %2\n%3")
                .arg(path, m_buildTempDir, error.localizedDescription()));
        return false;
    }
    QHash<QString, XarHandle> folders;
    bool addedAll = true;
    for (const QString &relative : contents) {
        const qsizetype slash = relative.lastIndexOf(QLatin1Char('/'));
        const QString name = relative.mid(slash + 1);
        const QString parentPath = slash < 0 ? QString() : relative.left(slash);
        const QString full = workPath(relative);
        const bool isFolder = core::ZUNOFileManager::isNonSymbolicDirectory(full);
        const bool stored =
            relative.endsWith(QLatin1String("Payload")) || relative.endsWith(QLatin1String("Scripts"));
        writer.setOption(QStringLiteral("compression"),
                         stored ? QStringLiteral("none") : QStringLiteral("gzip"));
        ZUNOError entryError;
        XarHandle entry;
        // A child whose parent was not added would land at the top and change the layout.
        if (parentPath.isNull() || folders.contains(parentPath))
            entry = writer.addFromPath(folders.value(parentPath), name, full, &entryError);
        if (!entry) {
            if (!entryError.isNull())
                setLastError(entryError);
            ZUNO_TRACE_ERROR(
                QStringLiteral("Unable to add %1 to xar: %2")
                    .arg(isFolder ? QStringLiteral("directory") : QStringLiteral("file"), relative));
            addedAll = false;
            continue;
        }
        if (isFolder)
            folders.insert(relative, entry);
    }
    if (writer.close(&error))
        return addedAll;
    setLastError(error);
    return false;
}

// --- Extraction ----------------------------------------------------------------------------

QString ZUNOFlatPkgArchive::extractFlatPackage()
{
    const QString folder = core::ZUNOFileManager::tempDirectory();
    if (folder.isNull())
        return QString();
    delegateUpdate(50, QStringLiteral("Installing package to temporary disk image..."));
    if (extractFlatPackage(archiveFile(), folder, true))
        return folder;
    ZUNO_TRACE_ERROR(
        QStringLiteral("Failed to extract flat PKG into temp directory:\nPKG: %1\nTemp dir: %2\n%3")
            .arg(archiveFile(), folder,
                 lastError().isNull() ? QString() : lastError().localizedDescription()));
    mgr().removeItemAtPath(folder);
    return QString();
}

bool ZUNOFlatPkgArchive::extractMetadataFiles()
{
    const QString unpacked = extractFlatPackage();
    if (unpacked.isNull())
        return false;
    const QString component = metadataComponent(unpacked);
    const bool scriptsExtracted = extractScriptsArchive(unpacked, component);
    const bool infoPlistWritten = extractInfoPlist(unpacked, component);
    extractLocalizations(unpacked);
    mgr().removeItemAtPath(unpacked);
    return infoPlistWritten && scriptsExtracted;
}

QString ZUNOFlatPkgArchive::metadataComponent(const QString &unpacked) const
{
    const QString payload = joined(unpacked, kPayloadPkg);
    if (itemExists(payload))
        return payload;
    QStringList names = platform::contentsOfDirectory(unpacked).value_or(QStringList());
    names.removeIf([](const QString &name) {
        return !name.endsWith(QLatin1String(".pkg")) || name.startsWith(QLatin1Char('.'));
    });
    if (!names.isEmpty()) {
        names.sort();
        return joined(unpacked, names.first());
    }
    ZUNO_TRACE_ERROR(
        QStringLiteral("Unable to find metadata to extract from flat PKG: %1").arg(archiveFile()));
    return payload;
}

bool ZUNOFlatPkgArchive::extractScriptsArchive(const QString &unpacked, const QString &component)
{
    // A package that is itself one component keeps its scripts at the top.
    QString scripts = joined(unpacked, kScripts);
    if (!itemExists(scripts))
        scripts = joined(component, kScripts);
    if (!itemExists(scripts))
        return true;
    const QString folder = core::ZUNOFileManager::tempDirectory();
    if (folder.isNull())
        return false;
    const bool extracted = extractWithDitto(scripts, folder) && extractScriptsFrom(folder);
    if (extracted)
        updateScriptsPaths();
    mgr().removeItemAtPath(folder);
    return extracted;
}

bool ZUNOFlatPkgArchive::extractInfoPlist(const QString &unpacked, const QString &component)
{
    const QString resourcesPlist = joined(unpacked, kFlatResourcesFolder + QStringLiteral("/Info.plist"));
    if (itemExists(resourcesPlist) && mgr().copyItemAtPath(resourcesPlist, infoPlistPath()))
        return true;
    QString description = joined(unpacked, kPackageInfo);
    if (!itemExists(description))
        description = joined(component, kPackageInfo);
    QFile file(description);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const ZUNOPkgInfoPlist plist = ZUNOPkgInfoPlist::fromPackageInfoXml(QString::fromUtf8(file.readAll()));
    return mgr().writeDictionary(*plist.infoPlist(), infoPlistPath());
}

void ZUNOFlatPkgArchive::extractLocalizations(const QString &unpacked)
{
    // Failures are not reported: the package is extracted without them.
    copyLocalizationFolders(joined(unpacked, kFlatResourcesFolder), QFileInfo(infoPlistPath()).path());
}

// --- The script-free copy ------------------------------------------------------------------
//
// It lives in a folder that only this process may enter, made anew for each extraction, so
// that nobody can plant or swap what the installer reads; its items are made as the process.

QString ZUNOFlatPkgArchive::tempFlatPackagePath()
{
    if (m_workFolder.isNull()) {
        m_workFolder = platform::makePrivateFolder(QDir::tempPath(), QStringLiteral("vessloPkgTmp."));
        if (m_workFolder.isNull()) {
            ZUNO_TRACE_ERROR(
                QStringLiteral("Failed to create the flat PKG work folder in %1").arg(QDir::tempPath()));
            return QString();
        }
    }
    const QString source = joined(m_workFolder, kSourceFolder);
    for (const QString &folder :
         {source, joined(source, kPayloadPkg), joined(source, kFlatResourcesFolder)}) {
        if (!QDir().mkpath(folder))
            return QString();
    }
    return m_workFolder;
}

QString ZUNOFlatPkgArchive::disableInstallScripts()
{
    const QString workFolder = tempFlatPackagePath();
    if (workFolder.isNull())
        return archiveFile();
    m_buildTempDir = joined(workFolder, kSourceFolder);
    const QString copy = writeScriptFreeCopy(workFolder);
    QDir(m_buildTempDir).removeRecursively();
    return copy.isNull() ? archiveFile() : copy;
}

QString ZUNOFlatPkgArchive::writeScriptFreeCopy(const QString &workFolder)
{
    if (!extractFlatPackage(archiveFile(), workFolder, false))
        return QString();
    // A description at the top is a package that is one component; else a product archive.
    QString description = joined(workFolder, kPackageInfo);
    const bool singleComponent = itemExists(description);
    if (!singleComponent)
        description = joined(workFolder, kPayloadPkg + QLatin1Char('/') + kPackageInfo);
    if (!itemExists(description) || !modifyPackageInfo(description))
        return QString();
    const QString component = workPath(kPayloadPkg);
    const bool unpacked =
        extractFlatPackage(archiveFile(), singleComponent ? component : m_buildTempDir, true);
    QFile::remove(description);
    if (!unpacked)
        return QString();
    const QString componentInfo = joined(component, kPackageInfo);
    QFile::remove(componentInfo);
    if (!QFile::rename(description + QStringLiteral(".new"), componentInfo))
        return QString();
    const QString scripts = joined(component, kScripts);
    if (!QFile::remove(scripts))
        QDir(scripts).removeRecursively();
    if (singleComponent && !writeTempDistribution())
        return QString();
    const QString copy = joined(workFolder, QFileInfo(archiveFile()).fileName());
    const QStringList entries{QStringLiteral("Distribution"),
                              kFlatResourcesFolder,
                              kPayloadPkg,
                              kPayloadPkg + QStringLiteral("/PackageInfo"),
                              kPayloadPkg + QStringLiteral("/Bom"),
                              kPayloadPkg + QStringLiteral("/Payload")};
    return createArchiveFile(copy, entries) ? copy : QString();
}

bool ZUNOFlatPkgArchive::writeTempDistribution() const
{
    ZUNOFlatPkgDistributionXml distribution(std::make_shared<ZUNOFlatPkgInfoXml>());
    distribution.setTitle(QStringLiteral("Vesslo temp package"));
    return platform::writeFileAtomically(workPath(QStringLiteral("Distribution")),
                                         distribution.xml().toUtf8());
}

bool ZUNOFlatPkgArchive::reenableInstallScripts()
{
    if (!m_workFolder.isNull())
        QDir(m_workFolder).removeRecursively();
    m_workFolder.clear();
    return true;
}

// --- Tool runs -----------------------------------------------------------------------------

bool ZUNOFlatPkgArchive::modifyPackageInfo(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QString text = QString::fromUtf8(file.readAll());
    // The first scripts element of the document: a "<scripts>" inside a comment or a CDATA
    // section is text, no element.
    QXmlStreamReader xml(text);
    qsizetype contentStart = -1;
    qsizetype closeEnd = -1;
    while (!xml.atEnd() && closeEnd < 0) {
        xml.readNext();
        if (platform::refuseDocumentType(xml))
            return false;
        if (xml.isStartElement() && contentStart < 0 && xml.name() == QLatin1String("scripts")) {
            contentStart = qsizetype(xml.characterOffset());
            xml.skipCurrentElement();
            closeEnd = qsizetype(xml.characterOffset());
        }
    }
    if (xml.hasError() || closeEnd <= contentStart)
        return false;
    const qsizetype close = text.lastIndexOf(QStringLiteral("</"), closeEnd - 1);
    if (close - contentStart < 2)
        return false;
    const QString emptied = text.left(contentStart) + text.mid(close);
    return platform::writeFileAtomically(path + QStringLiteral(".new"), emptied.toUtf8());
}

bool ZUNOFlatPkgArchive::extractFlatPackage(const QString &package, const QString &folder,
                                            bool allPackageInfo)
{
    QStringList args{QStringLiteral("-xf"), package};
    if (!allPackageInfo)
        args << QStringLiteral("PackageInfo");
    ZUNOError error;
    const bool extracted = runInFolder(QStringLiteral("/usr/bin/xar"), args, folder, &error);
    if (!error.isNull())
        setLastError(error);
    return extracted;
}

bool ZUNOFlatPkgArchive::createFlatPackage(const QString &package, const QString &folder)
{
    ZUNOError error;
    return runInFolder(QStringLiteral("/usr/sbin/pkgutil"),
                       {QStringLiteral("--flatten"), QStringLiteral("."), package}, folder, &error);
}

} // namespace zuno::packaging
