#include "packaging/ZUNOFlatPkgArchive.h"

#include "core/ZUNOFileManager.h"
#include "core/ZUNOLocalTask.h"
#include "packaging/ToolOutput.h"
#include "packaging/ZUNOFlatPkgDistributionXml.h"
#include "packaging/ZUNOPkgInfoPlist.h"
#include "packaging/format/FolderWalk.h"
#include "packaging/format/XarWriter.h"
#include "platform/FileSystem.h"
#include "platform/PropertyList.h"
#include "platform/Trace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

namespace zuno::packaging {

namespace {

const QString kPayloadPkg = QStringLiteral("payload.pkg");
const QString kResources = QStringLiteral("Resources");
const QString kScriptsOpen = QStringLiteral("<scripts>");
const QString kScriptsClose = QStringLiteral("</scripts>");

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
    if (!m_buildTempDir.isNull() && mgr().createDirectoryAtPath(workPath(kResources)) &&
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
        mgr().copyItemAtPath(infoPlistPath(), workPath(kResources + QStringLiteral("/Info.plist")));
        const QString localizations =
            QFileInfo(infoPlistPath()).path() + QStringLiteral("/Resources/*.lproj");
        if (!core::ZUNOFileManager::filesForPathPattern(localizations).isEmpty())
            mgr().copyItemAtPath(localizations, workPath(kResources));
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
    QStringList entries{QStringLiteral("Distribution"), kResources};
    walkFolder(workPath(kResources), [&](const FolderItem &item) {
        if (item.relativePath != ".")
            entries << kResources + QString::fromUtf8(item.relativePath.mid(1));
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

// --- Tool runs -----------------------------------------------------------------------------

bool ZUNOFlatPkgArchive::modifyPackageInfo(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QString text = QString::fromUtf8(file.readAll());
    const qsizetype open = text.indexOf(kScriptsOpen);
    const qsizetype close = text.indexOf(kScriptsClose);
    if (open < 0 || close < 0)
        return false;
    const qsizetype contentStart = open + kScriptsOpen.size();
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
