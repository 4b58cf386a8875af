#pragma once
// A sparse-bundle disk image made, attached without mounting and detached with hdiutil: the
// target of a partition clone.

#include "packaging/ZUNOTool.h"

namespace zuno::packaging {

class ZUNOSparseImage : public ZUNOTool {
public:
    // folder holds the image; name is given without the ".sparsebundle" extension.
    ZUNOSparseImage(const QString &targetPath, const QString &imageName);

    // A new image of the given size in KiB; true when hdiutil reports it created.
    bool createImageWithSize(int kilobytes);
    // Attaches the image as a device without mounting it; devicePath() then names it.
    bool attach();
    // Detaches the attached device.
    bool detach();

    QString targetPath() const { return m_targetPath; }
    void setTargetPath(const QString &path) { m_targetPath = path; }
    QString imageName() const { return m_imageName; }
    void setImageName(const QString &name) { m_imageName = name; }
    bool isAttached() const { return m_isAttached; }
    QString devicePath() const { return m_devicePath; }

private:
    QString imagePath() const;
    QString errorText() const { return lastError().localizedDescription(); }

    QString m_targetPath;
    QString m_imageName;
    bool m_isAttached = false;
    QString m_devicePath;
};

} // namespace zuno::packaging
