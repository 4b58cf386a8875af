#pragma once
// A disk image made, mounted, read and unmounted through hdiutil ("/usr/bin/hdiutil", run as
// a plain task whose delegate is the image): built from a folder or a whole device volume
// (compressed "UDZO" or read-only "UDRO"), created empty, mounted to copy its contents out,
// unmounted and detached. hdiutil's "PERCENT:" lines become progress of the running step,
// and a built image can be scanned for block restore with asr.
//
// hdiutil's outcome is judged by texts in its output: "created:", "unmounted successfully",
// "unmounted."; a mount by the volume in its property list. The tool's own error (it could
// not start, it ended with a non-zero status) is in lastError(), its output in lastOutput().
// An image remembers its last mount (mountInfo(), volumePath(), devicePath()) until the next
// one; detach() needs it, so an image this object did not mount cannot be detached by it.

#include "core/ZUNOTaskDelegate.h"
#include "packaging/ZUNOArchive.h"

#include <QVariantMap>

namespace zuno::packaging {

class ZUNODmgArchive : public ZUNOArchive, public core::ZUNOTaskDelegate {
public:
    // Compressed images by default.
    ZUNODmgArchive();
    // Read-only (uncompressed) images by default.
    explicit ZUNODmgArchive(const QString &archiveFile);

    // Progress from "PERCENT:<v>": current + v × (destination − current) / 100, with the
    // default activity; other lines, and "PERCENT:" without a value, report nothing.
    void taskReceivedLine(core::ZUNOBaseTask &task, const QString &line) override;

    // Keeps the mount's property list. An entry of "system-entities" whose "content-hint"
    // is "Apple_partition_scheme" gives devicePath() its "dev-entry"; any other entry with a
    // "mount-point" gives volumePath() that and archiveName() its last component. What the
    // list does not name keeps its value.
    void setMountInfo(const QVariantMap &mountInfo);

    // "mount -puppetstrings -plist <image>": the mounted volume's path, read from the
    // property list the run printed; null when it printed none naming a volume.
    QString mount();
    // "unmount <volume>", then detach().
    bool unmount();
    // "detach" with the "dev-entry" of the last entry of the mount's "system-entities".
    bool detach();
    // Copies the mounted image's contents into contentRootPath(), then unmounts it.
    bool extract() override;
    // Creates the image from contentRootPath(): a folder, or with deviceSource() the volume
    // mounted there, imaged from its device (unmounted for the run and mounted again).
    bool build() override;
    // One hdiutil run that creates an image; success when it printed "created:".
    bool buildWithArgs(const QStringList &args);
    // An empty writable image of that many kilobytes (at least 1024 below 512).
    bool createEmptyArchive(quint64 kilobytes);
    // With shouldScanImage(): "asr --imagescan <image>"; true when it answered.
    bool scanForRestore();
    // hdiutil's "-size" for an image of path: du's 512-byte blocks as root, plus
    // 15,728,640 blocks (7.5 GiB) of room, with the suffix "b".
    QString calculateFolderSize(const QString &path);

    QVariantMap mountInfo() const { return m_mountInfo; }
    QString volumePath() const { return m_volumePath; }
    void setVolumePath(const QString &path) { m_volumePath = path; }
    QString devicePath() const { return m_devicePath; }
    bool isDeviceSource() const { return m_deviceSource; }
    void setDeviceSource(bool deviceSource) { m_deviceSource = deviceSource; }
    QString lastOutput() const { return m_lastOutput; }
    void setLastOutput(const QString &output) { m_lastOutput = output; }
    bool shouldScanImage() const { return m_shouldScanImage; }
    void setShouldScanImage(bool scan) { m_shouldScanImage = scan; }
    bool compressDiskImage() const { return m_compressDiskImage; }
    void setCompressDiskImage(bool compress) { m_compressDiskImage = compress; }

private:
    // Runs hdiutil with args; its error (when any) into lastError(), its output into
    // lastOutput(), which is answered.
    QString runHdiutil(const QStringList &args);
    // Runs diskutil with args; its error (when any) into lastError(), which is answered.
    ZUNOError runDiskutil(const QStringList &args);
    // The source of build(): contentRootPath(), or the device of the volume mounted there,
    // unmounted; the device (null when none was found) goes to device.
    QString buildSource(QString *device);

    QVariantMap m_mountInfo;
    QString m_volumePath;
    QString m_devicePath;
    bool m_deviceSource = false;
    QString m_lastOutput;
    bool m_shouldScanImage = false;
    bool m_compressDiskImage = false;
};

} // namespace zuno::packaging
