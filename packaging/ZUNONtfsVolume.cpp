#include "packaging/ZUNONtfsVolume.h"

#include "platform/ToolMap.h"

#include <QFileInfo>

namespace zuno::packaging {

namespace {

// A tool's complaint, as ntfs-3g's tools start it.
const QString ToolError = QStringLiteral("ERROR");

} // namespace

ZUNONtfsVolume::ZUNONtfsVolume(const QString &volumePath)
    : ZUNONtfsVolume(volumePath, platform::toolPath(QStringLiteral("/Library/NTFSProgs")),
                     QStringLiteral("/Applications/Winclone.app"))
{
}

ZUNONtfsVolume::ZUNONtfsVolume(const QString &volumePath, const QString &ntfsLibraryPath,
                               const QString &wincloneAppPath)
    : ZUNODiskVolume(volumePath), m_ntfsLibraryPath(ntfsLibraryPath), m_wincloneAppPath(wincloneAppPath)
{
}

QString ZUNONtfsVolume::installState() const
{
    if (!QFileInfo(m_ntfsLibraryPath).isDir())
        return QStringLiteral("NTFSTools is not installed.");
    if (!QFileInfo::exists(toolPath(QStringLiteral("ntfsinfo"))))
        return QStringLiteral("NTFSTools is partially installed.");
    if (!QFileInfo(m_wincloneAppPath).isDir())
        return QStringLiteral("Winclone.app is not installed.");
    return QStringLiteral("All NTFS support libraries are installed.");
}

bool ZUNONtfsVolume::isInstalled() const
{
    return installState() == QLatin1String("All NTFS support libraries are installed.");
}

QString ZUNONtfsVolume::toolPath(const QString &name) const
{
    return m_ntfsLibraryPath + QLatin1Char('/') + name;
}

QVariantMap ZUNONtfsVolume::volumeInfo()
{
    const QString output =
        runAdminTool(toolPath(QStringLiteral("ntfsinfo")), {QStringLiteral("-f"), QStringLiteral("-f"),
                                                            QStringLiteral("-m"), devicePartitionPath()});
    if (output.isEmpty())
        return {};
    const QStringList lines = output.split(QLatin1Char('\n'));
    return {{QStringLiteral("clusterSize"), findIntegerField(QStringLiteral("Cluster Size"), lines)},
            {QStringLiteral("volumeSizeInClusters"),
             findIntegerField(QStringLiteral("Volume Size in Clusters"), lines)}};
}

bool ZUNONtfsVolume::copyLocalFile(const QString &file, const QString &ntfsPath)
{
    // The partition's device: a mount point is a folder, which ntfscp cannot open.
    runAdminTool(toolPath(QStringLiteral("ntfscp")), {devicePartitionPath(), file, ntfsPath});
    return lastRunSucceeded([&] { return !lastCommandOutput().contains(ToolError); });
}

bool ZUNONtfsVolume::cloneToDevice(const QString &device)
{
    const QString mode = m_metadataOnly ? QStringLiteral("--metadata") : QStringLiteral("-f");
    runAdminTool(toolPath(QStringLiteral("ntfsclone")),
                 {QStringLiteral("-f"), mode, QStringLiteral("-O"), device, devicePartitionPath()});
    return lastRunSucceeded([&] {
        const QString output = lastCommandOutput();
        return output.contains(QLatin1String("Syncing")) && !output.contains(ToolError);
    });
}

} // namespace zuno::packaging
