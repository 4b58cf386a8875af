#pragma once
// The disk images of the hdiutil stand-in. They are not Mac disk images (Debian has no
// writer of HFS+ or UDIF): an image file is a pax archive whose first member,
// ".zuno-image.plist", describes the volume, followed by the volume's contents as a folder
// walk ("." first), or by one member "raw-device" with a device's bytes. "UDZO" images are
// compressed with gzip. Reading checks the description and never writes outside the
// destination (no absolute names, no "..", nothing through a link).

#include "platform/ZUNOError.h"

#include <QString>
#include <functional>
#include <optional>

namespace zuno::packaging {

// What ".zuno-image.plist" says of an image.
struct FolderImageInfo {
    QString volumeName;
    // "UDIF" (an empty writable image), "UDZO" (compressed, read-only), "UDRO" (read-only).
    QString format = QStringLiteral("UDIF");
    // The image's size in bytes.
    quint64 sizeLimit = 0;
    bool writable = false;
    // The image holds a device's raw bytes: it has no file system to mount.
    bool rawDevice = false;
    // Permission bits for the volume's root folder; -1 keeps those stored with the contents.
    int rootMode = -1;
};

class FolderImage {
public:
    FolderImage() = delete;

    // Called with 0 to 100 while an image is written or read.
    using Progress = std::function<void(double percent)>;

    // A name that a volume folder can take: not empty, ".", "..", and without "/" or U+0000.
    static bool isValidVolumeName(const QString &name);
    // "UDIF", "UDZO" or "UDRO".
    static bool isKnownFormat(const QString &format);

    // The bytes an image of source needs: a device's (or file's) length, or the summed
    // sizes of the regular files below a folder.
    static std::optional<quint64> sourceSize(const QString &source, bool device, ZUNOError *error = nullptr);

    // Writes the image of folder's contents (none for a null folder) at imagePath. The old
    // file is replaced only once the new one is complete.
    static bool writeFolder(const QString &imagePath, const FolderImageInfo &info, const QString &folder,
                            const Progress &progress = {}, ZUNOError *error = nullptr);
    // Writes the image of a device's (or file's) bytes at imagePath, as above.
    static bool writeDevice(const QString &imagePath, const FolderImageInfo &info, const QString &device,
                            const Progress &progress = {}, ZUNOError *error = nullptr);

    // The checked description of the image at imagePath.
    static std::optional<FolderImageInfo> readInfo(const QString &imagePath, ZUNOError *error = nullptr);
    // Unpacks a folder image's contents into the existing folder; its description.
    static std::optional<FolderImageInfo> extract(const QString &imagePath, const QString &folder,
                                                  const Progress &progress = {}, ZUNOError *error = nullptr);
    // Reads the whole image, every member to its end; false with the reason when any part
    // cannot be read.
    static bool scan(const QString &imagePath, ZUNOError *error = nullptr);
};

} // namespace zuno::packaging
