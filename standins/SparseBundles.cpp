/*
 * Creates, recognizes, attaches and detaches disk image folders made of a property list and a
 * sparse data file. Attaching gives out either a loop device made by losetup or the path of the
 * data file, and the later calls accept both forms. They find the way back to the bundle from the
 * file's place or from sysfs, so they work in another process than the one that attached it.
 */
#include "standins/SparseBundles.h"

#include "platform/CurrentProcess.h"
#include "platform/PropertyList.h"
#include "platform/ToolRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace zuno::platform::standin {

namespace {

const QString Extension = QStringLiteral(".sparsebundle");
const QString BackingName = QStringLiteral("data.img");
const QString Losetup = QStringLiteral("/usr/sbin/losetup");

// The backing file, new (never one that is there, nor through a link) with mode 0644 as the
// umask narrows it, at its full size without a block written.
bool makeBackingFile(const QString &path, quint64 bytes, QString *reason)
{
    QFile file(path);
    const QFile::Permissions mode =
        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    // The size is set only once the new file is open. If that fails, the file stays behind and
    // createSparseBundle() removes it with its folder.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, mode) || !file.resize(qint64(bytes))) {
        *reason = file.errorString();
        return false;
    }
    return true;
}

// The bundle whose backing file path is, or a null string.
QString bundleOfBackingFile(const QString &path)
{
    // A null path fails the name check, so the result of loopBackingFile() can be passed in
    // without a test of its own.
    const QFileInfo file(path);
    if (file.fileName() != BackingName || !file.isFile())
        return QString();
    const QString bundle = file.absolutePath();
    return isSparseBundle(bundle) ? bundle : QString();
}

// The file behind a loop device, from sysfs; a null string when it has none.
QString loopBackingFile(const QString &device)
{
    // "/dev/loop3" leads to "/sys/block/loop3/loop/backing_file". For a device that is no loop
    // device this file does not exist, and the answer is null.
    const QString name = QFileInfo(device).fileName();
    QFile file(QStringLiteral("/sys/block/%1/loop/backing_file").arg(name));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QFile::decodeName(file.readAll().trimmed());
}

std::optional<QString> attachLoopDevice(const QString &backing)
{
    // --find picks the first unused loop device and --show prints its name, which is the only way
    // to learn which one was taken.
    const ToolRun run =
        runToCompletion(Losetup, {QStringLiteral("--find"), QStringLiteral("--show"), backing});
    const QString device = QString::fromLocal8Bit(run.standardOutput).trimmed();
    if (!run.started || run.status != 0 || run.endedBySignal || !device.startsWith(QLatin1String("/dev/")))
        return std::nullopt;
    return device;
}

} // namespace

std::optional<QString> createSparseBundle(const QString &path, quint64 bytes, QString *reason)
{
    // Both "/a/Disk" and "/a/Disk.sparsebundle" name the bundle "/a/Disk.sparsebundle".
    const QString bundle = path.endsWith(Extension) ? path : path + Extension;
    // An existing path is refused before anything is made, which is also why the failure paths
    // below can remove the whole folder: it holds only what this call put there. Parent folders
    // made by mkpath() stay.
    if (QFileInfo::exists(bundle)) {
        *reason = QStringLiteral("File exists");
        return std::nullopt;
    }
    if (!QDir().mkpath(bundle)) {
        *reason = QStringLiteral("cannot make the folder ") + bundle;
        return std::nullopt;
    }
    const QVariantMap info = {
        {QStringLiteral("CFBundleInfoDictionaryVersion"), QStringLiteral("6.0")},
        {QStringLiteral("diskimage-bundle-type"), QStringLiteral("com.apple.diskimage.sparsebundle")},
        {QStringLiteral("size"), qint64(bytes)},
    };
    ZUNOError error;
    if (!writePropertyList(bundle + QStringLiteral("/Info.plist"), info, &error)) {
        *reason = error.localizedDescription();
        QDir(bundle).removeRecursively();
        return std::nullopt;
    }
    if (!makeBackingFile(bundle + QLatin1Char('/') + BackingName, bytes, reason)) {
        QDir(bundle).removeRecursively();
        return std::nullopt;
    }
    return bundle;
}

bool isSparseBundle(const QString &path)
{
    // A path with a trailing slash has an empty file name and so is not taken for a bundle. The
    // contents of Info.plist are not read, only its presence is checked.
    const QFileInfo folder(path);
    return folder.fileName().endsWith(Extension) && folder.isDir() &&
           QFileInfo::exists(path + QStringLiteral("/Info.plist")) &&
           QFileInfo(path + QLatin1Char('/') + BackingName).isFile();
}

std::optional<QString> attachSparseBundle(const QString &bundle, QString *reason)
{
    if (!isSparseBundle(bundle)) {
        *reason = QStringLiteral("not a sparse bundle: ") + bundle;
        return std::nullopt;
    }
    // Absolute, so that the answer still names the file for a caller with another working
    // directory.
    const QString backing = QFileInfo(bundle + QLatin1Char('/') + BackingName).absoluteFilePath();
    // Only root may set up a loop device; without one the file serves, as the tools that
    // write the image work on files as well as on devices.
    if (effectiveUserId() == 0) {
        // A failed losetup is not an error: the backing file is answered instead, and reason stays
        // untouched.
        if (const auto device = attachLoopDevice(backing))
            return device;
    }
    return backing;
}

bool isSparseBundleDevice(const QString &device)
{
    return !bundleOfBackingFile(device).isNull() || !bundleOfBackingFile(loopBackingFile(device)).isNull();
}

bool detachSparseBundle(const QString &device, QString *reason)
{
    // A backing file answered as the device was never set up as a loop device by that answer, so
    // there is nothing to release.
    if (!bundleOfBackingFile(device).isNull())
        return true;
    // Keeps losetup from detaching a loop device that serves some other file than a bundle's.
    if (bundleOfBackingFile(loopBackingFile(device)).isNull()) {
        *reason = QStringLiteral("No such file or directory");
        return false;
    }
    // On failure the reason is what losetup wrote to standard error, or the runner's own error
    // text when it could not be started.
    const ToolRun run = runToCompletion(Losetup, {QStringLiteral("--detach"), device});
    if (run.started && run.status == 0 && !run.endedBySignal)
        return true;
    *reason = run.started ? QString::fromLocal8Bit(run.standardError).trimmed() : run.errorText;
    return false;
}

} // namespace zuno::platform::standin
