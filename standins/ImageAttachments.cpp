/*
 * Keeps the list of attached images in a property list inside a private folder, so that it lasts
 * from one process to the next. The constructor makes and checks the folder, takes the lock and
 * reads the list into memory; the lookups search that copy, and store() and forget() change it and
 * write the whole list back. The lock is held for the object's lifetime, so another process cannot
 * change the list between the read and the write. Callers check isOpen() first, because the other
 * methods do not.
 */
#include "standins/ImageAttachments.h"

#include "platform/PathMap.h"
#include "platform/PropertyList.h"
#include "platform/SidecarFileLock.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QVariantList>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zuno::platform::standin {

namespace {

// The keys are the format on disk, shared by toMap() and fromMap(): an entry written under another
// key reads back as 0, false or empty.
const QString kListName = QStringLiteral("attached.plist");
const QString kImagesKey = QStringLiteral("images");
const QString kNumberKey = QStringLiteral("number");
const QString kImagePathKey = QStringLiteral("image-path");
const QString kImageDeviceKey = QStringLiteral("image-device");
const QString kImageInodeKey = QStringLiteral("image-inode");
const QString kWritableKey = QStringLiteral("writable");
const QString kMountPointKey = QStringLiteral("mount-point");
// Volume folders tried for one name before giving up.
constexpr int kMostVolumeSuffixes = 10000;

// Reads errno, so it has to be called right after the system call that failed, before anything
// else can change it.
QString systemText(const QString &path)
{
    return path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

// A path as the file system resolves it, so that two spellings of one folder compare equal.
QString resolved(const QString &path)
{
    // canonicalFilePath() is empty for a path that does not exist. The fallback then only tidies
    // the text, so a missing "/a/../b" becomes "/b" with no links followed.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(path).absoluteFilePath()) : canonical;
}

bool itemExists(const QString &path)
{
    // lstat() does not follow links, so a dangling link counts as existing: load() then reports a
    // failure to read instead of starting with an empty list.
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

QVariantMap toMap(const AttachedImage &image)
{
    return {{kNumberKey, image.number},           {kImagePathKey, image.imagePath},
            {kImageDeviceKey, image.imageDevice}, {kImageInodeKey, image.imageInode},
            {kWritableKey, image.writable},       {kMountPointKey, image.mountPoint}};
}

AttachedImage fromMap(const QVariantMap &map)
{
    AttachedImage image;
    image.number = map.value(kNumberKey).toInt();
    image.imagePath = map.value(kImagePathKey).toString();
    image.imageDevice = map.value(kImageDeviceKey).toULongLong();
    image.imageInode = map.value(kImageInodeKey).toULongLong();
    image.writable = map.value(kWritableKey).toBool();
    image.mountPoint = map.value(kMountPointKey).toString();
    return image;
}

} // namespace

ImageAttachments::ImageAttachments()
{
    // The order matters: load() runs only after openFolder() has succeeded, so the list is read
    // under the lock.
    m_open = openFolder() && load();
}

// Defined here because the header only declares SidecarFileLock, and unique_ptr needs the complete
// type to delete it.
ImageAttachments::~ImageAttachments() = default;

// The folder is checked through a descriptor that refuses a link, so that the checks and
// the mode change reach the folder itself.
bool ImageAttachments::openFolder()
{
    m_folder = mapPath(QStringLiteral("~/Library/Caches/hdiutil"));
    const QByteArray folder = QFile::encodeName(m_folder);
    // Only the parents are made here. The folder itself comes from mkdir() with mode 0700, so a
    // new one is never open to others, not even briefly.
    QDir().mkpath(QFileInfo(m_folder).path());
    if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST) {
        m_failure = systemText(m_folder);
        return false;
    }
    // mkdir() also gives EEXIST for a file or a link of that name; O_DIRECTORY and O_NOFOLLOW turn
    // those away here.
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        m_failure = systemText(m_folder);
        return false;
    }
    struct stat st {};
    const bool owned = ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid();
    // The mask 077 picks the rights of group and others: 0755 leaves 055, so the mode is cut to
    // 0700, while 0700 leaves 0 and nothing is changed.
    if (owned && (st.st_mode & 077) != 0)
        ::fchmod(fd, 0700);
    ::close(fd);
    if (!owned) {
        m_failure = m_folder + QStringLiteral(": the state folder belongs to another user");
        return false;
    }
    // The lock file lies inside the folder, so it is opened only once the owner has been checked.
    m_lock = std::make_unique<SidecarFileLock>(m_folder + QStringLiteral("/state"));
    if (!m_lock->isHeld()) {
        m_failure = m_folder + QStringLiteral("/state.lock: ") + m_lock->failure();
        return false;
    }
    return true;
}

bool ImageAttachments::load()
{
    const QString path = m_folder + QLatin1Char('/') + kListName;
    // No list yet is the normal first run: the object opens with no images.
    if (!itemExists(path))
        return true;
    ZUNOError error;
    const QVariant list = readPropertyList(path, &error);
    // A list that cannot be read keeps the object closed. Treating it as empty would let the next
    // save() replace its entries.
    if (!list.isValid()) {
        m_failure = path + QStringLiteral(": ") + error.localizedDescription();
        return false;
    }
    for (const QVariant &entry : list.toMap().value(kImagesKey).toList())
        m_images << fromMap(entry.toMap());
    return true;
}

// Writes all entries, not just the changed one. The failure text is set only when false is
// returned, and the pointer must then be valid.
bool ImageAttachments::save(QString *failure)
{
    QVariantList entries;
    for (const AttachedImage &image : std::as_const(m_images))
        entries << toMap(image);
    ZUNOError error;
    if (writePropertyList(m_folder + QLatin1Char('/') + kListName, QVariantMap{{kImagesKey, entries}},
                          NewFileMode::Private, &error))
        return true;
    *failure = error.localizedDescription();
    return false;
}

std::optional<AttachedImage> ImageAttachments::findByDeviceEntry(const QString &entry) const
{
    // Nine digits at most keep the number within an int. Only slice 1 is accepted, so "disk3s1"
    // finds device 3 and "disk3s2" finds nothing.
    static const QRegularExpression form(QStringLiteral("^(?:/dev/)?disk([0-9]{1,9})(?:s1)?$"));
    const QRegularExpressionMatch match = form.match(entry);
    if (!match.hasMatch())
        return std::nullopt;
    const int number = match.captured(1).toInt();
    for (const AttachedImage &image : m_images) {
        if (image.number == number)
            return image;
    }
    return std::nullopt;
}

std::optional<AttachedImage> ImageAttachments::findByMountPoint(const QString &folder) const
{
    const QString wanted = resolved(folder);
    for (const AttachedImage &image : m_images) {
        // An image without a mounted volume has an empty mount point, which is no path to compare.
        if (!image.mountPoint.isEmpty() && resolved(image.mountPoint) == wanted)
            return image;
    }
    return std::nullopt;
}

std::optional<AttachedImage> ImageAttachments::findByImage(quint64 device, quint64 inode) const
{
    for (const AttachedImage &image : m_images) {
        // Both numbers must agree, since an inode number is unique only within its own file
        // system.
        if (image.imageDevice == device && image.imageInode == inode)
            return image;
    }
    return std::nullopt;
}

int ImageAttachments::freeNumber() const
{
    // With 2, 3 and 5 in use the result is 4. The number is not reserved: until store() records
    // it, another call returns the same one.
    for (int number = 2;; ++number) {
        if (!findByDeviceEntry(QStringLiteral("disk%1").arg(number)))
            return number;
    }
}

QString ImageAttachments::makeVolumeFolder(const QString &volumeName, QString *failure)
{
    const QString volumes = m_folder + QStringLiteral("/Volumes");
    if (!QDir().mkpath(volumes)) {
        *failure = systemText(volumes);
        return QString();
    }
    for (int suffix = 0; suffix < kMostVolumeSuffixes; ++suffix) {
        const QString candidate = volumes + QLatin1Char('/') + volumeName +
                                  (suffix == 0 ? QString() : QStringLiteral(" %1").arg(suffix));
        // A folder still recorded as a mount point is passed over even if it is gone from the
        // disk. With "Disk" recorded and "Disk 1" present as a folder, the result is "Disk 2".
        if (findByMountPoint(candidate))
            continue;
        // mkdir() tests and claims the name in one step, so there is no gap between finding it
        // free and taking it.
        if (::mkdir(QFile::encodeName(candidate).constData(), 0755) == 0)
            return candidate;
        // Only a taken name is worth another suffix; other errors end the search at once.
        if (errno != EEXIST) {
            *failure = systemText(candidate);
            return QString();
        }
    }
    *failure = volumes + QLatin1Char('/') + volumeName +
               QStringLiteral(": every volume folder of that name is taken");
    return QString();
}

bool ImageAttachments::store(const AttachedImage &image, QString *failure)
{
    // Removing first keeps one entry per device number; a replaced image moves to the end of the
    // list. The copy in memory is changed before the write, so it keeps the change even when
    // save() fails.
    m_images.removeIf([&](const AttachedImage &other) { return other.number == image.number; });
    m_images << image;
    return save(failure);
}

bool ImageAttachments::forget(int number, QString *failure)
{
    // An unknown number removes nothing, and the list is still written. The volume folder is left
    // for the caller.
    m_images.removeIf([&](const AttachedImage &image) { return image.number == number; });
    return save(failure);
}

} // namespace zuno::platform::standin
