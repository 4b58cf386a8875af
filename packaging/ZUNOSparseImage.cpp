#include "packaging/ZUNOSparseImage.h"

#include "packaging/ToolOutput.h"
#include "platform/DiskNaming.h"
#include "platform/Trace.h"

namespace zuno::packaging {

namespace {

const QString Hdiutil = QStringLiteral("/usr/bin/hdiutil");

} // namespace

ZUNOSparseImage::ZUNOSparseImage(const QString &targetPath, const QString &imageName)
    : m_targetPath(targetPath), m_imageName(imageName)
{
}

QString ZUNOSparseImage::imagePath() const
{
    return m_targetPath + QLatin1Char('/') + m_imageName;
}

bool ZUNOSparseImage::createImageWithSize(int kilobytes)
{
    const QString output =
        runTool(Hdiutil, {QStringLiteral("create"), QStringLiteral("-type"), QStringLiteral("SPARSEBUNDLE"),
                          QStringLiteral("-layout"), QStringLiteral("NONE"), QStringLiteral("-size"),
                          QStringLiteral("%1k").arg(kilobytes), imagePath()});
    if (!gaveOutput(output)) {
        ZUNO_TRACE_ERROR(
            QStringLiteral("Unable to create sparse bundle image %1: %2").arg(imagePath(), errorText()));
        return false;
    }
    return output.startsWith(QLatin1String("created:"));
}

bool ZUNOSparseImage::attach()
{
    const QString bundle = QStringLiteral("%1.sparsebundle").arg(m_imageName);
    const QString output = runTool(Hdiutil, {QStringLiteral("attach"), QStringLiteral("-nomount"),
                                             m_targetPath + QLatin1Char('/') + bundle});
    if (!gaveOutput(output))
        return false;
    const QString device = output.trimmed();
    // A device node, or the backing file where no loop device could be had.
    if (!platform::DiskNaming::instance().isDevicePath(device)) {
        ZUNO_TRACE_ERROR(
            QStringLiteral("Unable to attach to sparse bundle image: %1\n%2").arg(bundle, errorText()));
        return false;
    }
    m_isAttached = true;
    m_devicePath = device;
    return true;
}

bool ZUNOSparseImage::detach()
{
    const QString output = runTool(Hdiutil, {QStringLiteral("detach"), m_devicePath});
    if (!gaveOutput(output))
        return false;
    if (!output.contains(QLatin1String("mounted")) || !output.contains(QLatin1String("ejected"))) {
        ZUNO_TRACE_ERROR(
            QStringLiteral("Unable to detach sparse bundle image %1: %2").arg(m_devicePath, errorText()));
        return false;
    }
    m_isAttached = false;
    m_devicePath = QString();
    return true;
}

} // namespace zuno::packaging
