#include "packaging/ZUNODmgArchive.h"

#include "core/ZUNOFileManager.h"
#include "core/ZUNOStringHelpers.h"
#include "packaging/ToolOutput.h"
#include "platform/PropertyList.h"
#include "platform/Trace.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QVariantList>

namespace zuno::packaging {

namespace {

const QString kHdiutil = QStringLiteral("/usr/bin/hdiutil");
const QString kDiskutil = QStringLiteral("/usr/sbin/diskutil");
const QString kSystemEntities = QStringLiteral("system-entities");
const QString kDevEntry = QStringLiteral("dev-entry");
const QString kMountPoint = QStringLiteral("mount-point");
const QString kPercentPrefix = QStringLiteral("PERCENT:");
// Room given to an image beyond its source's size: 15 × 1,048,576 sectors of 512 bytes.
constexpr quint64 kImageRoomBlocks = 15728640;

bool isPartitionScheme(const QVariantMap &entity)
{
    return entity.value(QStringLiteral("content-hint")).toString() == QLatin1String("Apple_partition_scheme");
}

QVariantList entitiesOf(const QVariantMap &mountInfo)
{
    return mountInfo.value(kSystemEntities).toList();
}

// The volume a mount's property list names (its last entry with a mount point that is not
// the partition scheme); null when it names none.
QString mountPointIn(const QVariantMap &mountInfo)
{
    QString mountPoint;
    for (const QVariant &value : entitiesOf(mountInfo)) {
        const QVariantMap entity = value.toMap();
        if (!isPartitionScheme(entity) && entity.contains(kMountPoint))
            mountPoint = entity.value(kMountPoint).toString();
    }
    return mountPoint;
}

} // namespace

ZUNODmgArchive::ZUNODmgArchive() : m_compressDiskImage(true) {}

ZUNODmgArchive::ZUNODmgArchive(const QString &archiveFile) : ZUNOArchive(archiveFile) {}

void ZUNODmgArchive::taskReceivedLine(core::ZUNOBaseTask &, const QString &line)
{
    if (!line.startsWith(kPercentPrefix))
        return;
    const QStringList parts = line.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (parts.size() < 2)
        return;
    const float value = float(core::ZUNOStringHelpers::doubleValue(parts[1]));
    delegateUpdate(currentProgress() + value * (destinationProgress() - currentProgress()) / 100);
}

void ZUNODmgArchive::setMountInfo(const QVariantMap &mountInfo)
{
    m_mountInfo = mountInfo;
    for (const QVariant &value : entitiesOf(mountInfo)) {
        const QVariantMap entity = value.toMap();
        if (isPartitionScheme(entity)) {
            m_devicePath = entity.value(kDevEntry).toString();
        } else if (entity.contains(kMountPoint)) {
            m_volumePath = entity.value(kMountPoint).toString();
            setArchiveName(QFileInfo(m_volumePath).fileName());
        }
    }
}

// A mount that names no volume answers none, even when an earlier mount left volumePath()
// set: a retry must not take the old volume for the new one.
QString ZUNODmgArchive::mount()
{
    setDefaultActivity(QStringLiteral("Mounting DMG archive"));
    clearError();
    const QString output = runHdiutil(
        {QStringLiteral("mount"), QStringLiteral("-puppetstrings"), QStringLiteral("-plist"), archiveFile()});
    const qsizetype xml = output.indexOf(QLatin1String("<?xml"));
    if (xml < 0)
        return QString();
    const QVariantMap mountInfo = platform::propertyListFromData(output.mid(xml).toUtf8()).toMap();
    setMountInfo(mountInfo);
    return mountPointIn(mountInfo).isNull() ? QString() : m_volumePath;
}

bool ZUNODmgArchive::unmount()
{
    setDefaultActivity(QStringLiteral("Unmounting DMG archive"));
    clearError();
    delegateUpdate(0);
    const QString output = runHdiutil({QStringLiteral("unmount"), m_volumePath});
    delegateUpdate(100);
    return output.contains(QLatin1String("unmounted successfully")) && detach();
}

bool ZUNODmgArchive::detach()
{
    const QVariantList entities = entitiesOf(m_mountInfo);
    const QString device =
        entities.isEmpty() ? QString() : entities.last().toMap().value(kDevEntry).toString();
    if (device.isEmpty())
        return false;
    setDefaultActivity(QStringLiteral("Detaching DMG archive"));
    clearError();
    delegateUpdate(0);
    const QString output = runHdiutil({QStringLiteral("detach"), device});
    delegateUpdate(100);
    return output.contains(QLatin1String("unmounted."));
}

bool ZUNODmgArchive::extract()
{
    delegateStarted();
    const QString volume = mount();
    if (volume.isNull()) {
        delegateFinished(false);
        return false;
    }
    bool copied = false;
    {
        ZUNOError copyError;
        // The image is unmounted whatever happens to the copy; its error outlives the unmount.
        const auto unmountAtEnd = qScopeGuard([&] {
            unmount();
            if (!copied)
                setLastError(copyError);
        });
        setDefaultActivity(QStringLiteral("Copying files from DMG"));
        delegateUpdate(-1);
        core::ZUNOFileManager manager;
        copied = manager.copyItemAtPath(volume + QStringLiteral("/*"), contentRootPath());
        delegateUpdate(100);
        if (copied)
            cleanTempExtractFiles(manager);
        else
            copyError = manager.error();
    }
    delegateFinished(copied);
    return copied;
}

bool ZUNODmgArchive::build()
{
    QString device;
    const QString source = buildSource(&device);
    const QString format = m_compressDiskImage ? QStringLiteral("UDZO") : QStringLiteral("UDRO");
    const QString size = calculateFolderSize(source);
    QStringList args = {QStringLiteral("create"), archiveFile()};
    if (m_deviceSource)
        args << QStringLiteral("-srcdevice") << source;
    else
        args << QStringLiteral("-srcfolder") << source << QStringLiteral("-volname") << archiveName();
    args << QStringLiteral("-gid") << QStringLiteral("20") << QStringLiteral("-mode") << QStringLiteral("755")
         << QStringLiteral("-puppetstrings") << QStringLiteral("-format") << format << QStringLiteral("-size")
         << size;
    const bool built = buildWithArgs(args);
    if (built)
        scanForRestore();
    if (m_deviceSource)
        runDiskutil(device.isEmpty() ? QStringList{QStringLiteral("mount")}
                                     : QStringList{QStringLiteral("mount"), device});
    return built;
}

// A device volume is imaged from its device, unmounted first (by force when it resists;
// a volume that stays mounted is imaged all the same, and hdiutil decides).
QString ZUNODmgArchive::buildSource(QString *device)
{
    if (!m_deviceSource)
        return contentRootPath();
    *device = core::ZUNOFileManager::deviceForVolumePath(contentRootPath());
    if (device->isEmpty()) {
        ZUNO_TRACE_ERROR(QStringLiteral("Unable to unmount; device path not found for device volume: %1")
                             .arg(contentRootPath()));
        return contentRootPath();
    }
    if (!runDiskutil({QStringLiteral("unmount"), *device}).isNull()) {
        setLastError(ZUNOError());
        runDiskutil({QStringLiteral("unmount"), QStringLiteral("force"), *device});
    }
    return *device;
}

bool ZUNODmgArchive::buildWithArgs(const QStringList &args)
{
    delegateStarted();
    setDefaultActivity(QStringLiteral("Creating DMG archive"));
    clearError();
    const bool created = runHdiutil(args).contains(QLatin1String("created:"));
    delegateFinished(created);
    return created;
}

bool ZUNODmgArchive::createEmptyArchive(quint64 kilobytes)
{
    const quint64 size = kilobytes < 512 ? 1024 : kilobytes;
    return buildWithArgs({QStringLiteral("create"), archiveFile(), QStringLiteral("-type"),
                          QStringLiteral("UDIF"), QStringLiteral("-fs"), QStringLiteral("HFS+"),
                          QStringLiteral("-size"), QString::number(size) + QLatin1Char('k'),
                          QStringLiteral("-volname"), archiveName(), QStringLiteral("-puppetstrings")});
}

bool ZUNODmgArchive::scanForRestore()
{
    if (!m_shouldScanImage)
        return false;
    delegateUpdate(-1, QStringLiteral("Scanning for Restore..."));
    m_lastOutput = runTool(QStringLiteral("/usr/sbin/asr"), {QStringLiteral("--imagescan"), archiveFile()},
                           nullptr, nullptr);
    return gaveOutput(m_lastOutput);
}

QString ZUNODmgArchive::calculateFolderSize(const QString &path)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QString output =
        runAdminTool(QStringLiteral("/usr/bin/du"), {QStringLiteral("-sL"), path}, nullptr, nullptr);
    const QString firstWord = output.split(blanks, Qt::SkipEmptyParts).value(0);
    qsizetype position = 0;
    qint64 blocks = 0;
    core::ZUNOStringHelpers::scanInteger(firstWord, position, &blocks, QLocale::c());
    return QString::number(quint64(qMax<qint64>(blocks, 0)) + kImageRoomBlocks) + QLatin1Char('b');
}

QString ZUNODmgArchive::runHdiutil(const QStringList &args)
{
    ZUNOError error;
    m_lastOutput = runTool(kHdiutil, args, this, &error);
    if (!error.isNull())
        setLastError(error);
    return m_lastOutput;
}

ZUNOError ZUNODmgArchive::runDiskutil(const QStringList &args)
{
    ZUNOError error;
    runTool(kDiskutil, args, nullptr, &error);
    if (!error.isNull())
        setLastError(error);
    return error;
}

} // namespace zuno::packaging
