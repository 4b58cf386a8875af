#pragma once
// An NTFS partition with the NTFS tools that read, write and clone it (a tools folder holding
// ntfsinfo, ntfscp, ntfsclone and ntfsresize) and the imaging application whose resources a
// captured image carries.

#include "packaging/ZUNODiskVolume.h"

namespace zuno::packaging {

class ZUNONtfsVolume : public ZUNODiskVolume {
public:
    // The system's tools folder and application.
    explicit ZUNONtfsVolume(const QString &volumePath);
    ZUNONtfsVolume(const QString &volumePath, const QString &ntfsLibraryPath, const QString &wincloneAppPath);

    // Which of the tools and the application are there, as a sentence.
    QString installState() const;
    bool isInstalled() const;
    // The tool of that name in the tools folder.
    QString toolPath(const QString &name) const;

    // "clusterSize" and "volumeSizeInClusters" (0 where ntfsinfo did not say); empty when
    // ntfsinfo gave nothing.
    QVariantMap volumeInfo();
    // Copies a local file to ntfsPath inside the file system.
    bool copyLocalFile(const QString &file, const QString &ntfsPath);
    // Writes the partition in ntfsclone's image form to device (a device or a file); the
    // task delegate receives ntfsclone's lines.
    bool cloneToDevice(const QString &device);

    QString ntfsLibraryPath() const { return m_ntfsLibraryPath; }
    QString wincloneAppPath() const { return m_wincloneAppPath; }
    void setWincloneAppPath(const QString &path) { m_wincloneAppPath = path; }
    bool metadataOnly() const { return m_metadataOnly; }
    void setMetadataOnly(bool metadataOnly) { m_metadataOnly = metadataOnly; }

private:
    QString m_ntfsLibraryPath;
    QString m_wincloneAppPath;
    bool m_metadataOnly = false;
};

} // namespace zuno::packaging
