#pragma once
// One partition of a local disk, given by its mount point or its device: its devices and
// partition number (from diskutil and the platform's disk naming), its MBR row (fdisk), the
// disk's boot code (dd), and mounting it.

#include "packaging/ZUNOTool.h"

#include <QVariantMap>
#include <functional>

namespace zuno::packaging {

class ZUNODiskVolume : public ZUNOTool {
public:
    explicit ZUNODiskVolume(const QString &volumePath);

    QString volumePath() const { return m_volumePath; }
    // These load the properties on first use; empty when the volume path is unusable.
    QString mountPoint();
    QString devicePartitionPath();
    // -1 until loaded; 1 where the device names no partition.
    int devicePartitionNumber();
    QString devicePath();
    QString rawDevicePath();

    // Reads the properties once (while the partition number is -1).
    void loadProperties();
    // diskutil's info on the volume, parsed; empty when it gave nothing.
    QVariantMap diskUtilInfo();
    // "devicePartitionPath", "mountPoint", "fileSystem", "totalSize" (the text before "(")
    // and "totalSizeBytes" (the "(N Bytes)" count), each where diskutil printed it.
    static QVariantMap parseDiskInfo(const QString &text);
    // "partitionNumber" and "partitionDisk", then "partitionId" and "partitionSize" from
    // the partition's MBR row.
    QVariantMap diskPartitionInfo();

    // The first 446 bytes of the whole disk into path.
    bool copyMasterBootRecordToFile(const QString &path);
    bool mount();
    bool unmount();

protected:
    // Whether the last run succeeded: by its exit status where one is known, else (a run
    // through the authorization) by evidence; without it lastError() holds the tool's words.
    bool lastRunSucceeded(const std::function<bool()> &evidence);

private:
    QString m_volumePath;
    QString m_mountPoint;
    QString m_devicePartitionPath;
    int m_devicePartitionNumber = -1;
    QString m_devicePath;
    QString m_rawDevicePath;
};

} // namespace zuno::packaging
