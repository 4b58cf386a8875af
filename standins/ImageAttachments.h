#pragma once
// The images that the hdiutil stand-in has attached, for the current user: a private state
// folder, mapPath("~/Library/Caches/hdiutil") (mode 0700, the user's own, never a
// symbolic link), holds "attached.plist" with one entry per device and the folder "Volumes"
// with the mounted volumes. An object holds the flock on "state.lock" while it lives: every
// read-modify-write of the list happens under it. The "/dev/diskN" names exist only here.

#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace zuno::platform {
class SidecarFileLock;
}

namespace zuno::platform::standin {

struct AttachedImage {
    // The device is "diskN"; its volume's slice is "diskNs1".
    int number = 0;
    QString imagePath;
    // The image file's identity when it was attached or last written back: a file that is
    // gone or was replaced since then gets nothing back at the unmount.
    quint64 imageDevice = 0;
    quint64 imageInode = 0;
    bool writable = false;
    // The volume folder; empty while the device is attached without a mounted volume.
    QString mountPoint;

    QString deviceName() const { return QStringLiteral("disk%1").arg(number); }
    QString deviceEntry() const { return QStringLiteral("/dev/") + deviceName(); }
    QString sliceEntry() const { return deviceEntry() + QStringLiteral("s1"); }
};

class ImageAttachments {
public:
    // Opens (makes) the state folder and takes the lock, waiting a bounded time for it.
    ImageAttachments();
    ~ImageAttachments();
    ImageAttachments(const ImageAttachments &) = delete;
    ImageAttachments &operator=(const ImageAttachments &) = delete;

    // Whether the folder could be used and the lock is held; else why not.
    bool isOpen() const { return m_open; }
    QString failure() const { return m_failure; }

    QList<AttachedImage> images() const { return m_images; }
    // By "/dev/diskN", "/dev/diskNs1", "diskN" or "diskNs1".
    std::optional<AttachedImage> findByDeviceEntry(const QString &entry) const;
    // By the volume folder, links and "." or ".." in the path resolved.
    std::optional<AttachedImage> findByMountPoint(const QString &folder) const;
    // By the identity of the image file.
    std::optional<AttachedImage> findByImage(quint64 device, quint64 inode) const;

    // The lowest device number from 2 that no image has.
    int freeNumber() const;
    // "<state>/Volumes/<name>", with " 1", " 2", ... appended when that is taken; the
    // folder is made (mode 0755), so that the name stays taken.
    QString makeVolumeFolder(const QString &volumeName, QString *failure);

    // Adds or replaces the entry of that device number, and writes the list.
    bool store(const AttachedImage &image, QString *failure);
    // Drops the entry of that device number, and writes the list.
    bool forget(int number, QString *failure);

private:
    bool openFolder();
    bool load();
    bool save(QString *failure);

    bool m_open = false;
    QString m_failure;
    QString m_folder;
    std::unique_ptr<SidecarFileLock> m_lock;
    QList<AttachedImage> m_images;
};

} // namespace zuno::platform::standin
