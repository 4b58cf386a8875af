// Stand-in for the system's diskutil over util-linux, for the verbs the disk tools use:
// "info <device | mount point | image file>" prints the "   Name:   value" lines of the
// system's tool; "mount <device>" (root only) mounts a partition at
// "/media/zuno/<label or device name>" (ntfs-3g for NTFS); "unmount [force] <device | mount
// point>" unmounts it. Successes print "Volume <name> on <device> mounted" / "unmounted";
// failures "diskutil: <verb> failed: <reason>" with status 1, and an unknown disk
// "Could not find disk: <path>". Every path goes to the tools after "--".

#include "platform/DiskNaming.h"
#include "platform/ToolRun.h"
#include "standins/StandInMessages.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#include <optional>
#include <unistd.h>

using namespace zuno::platform;
using namespace zuno::platform::standin;

namespace {

const char *const kUsage = "diskutil info <device | mount point | image file>\n"
                           "       diskutil mount <device>\n"
                           "       diskutil unmount [force] <device | mount point>";
const QString MountRoot = QStringLiteral("/media/zuno");

struct Disk {
    QString node;
    QString fileSystem;
    QString mountPoint;
    QString label;
    quint64 size = 0;
    bool imageFile = false;

    QString name() const { return label.isEmpty() ? QFileInfo(node).fileName() : label; }
};

// The tool's standard output when it ran and succeeded; nothing otherwise, with the reason.
std::optional<QByteArray> outputOf(const QString &program, const QStringList &args, QString *reason = nullptr)
{
    const ToolRun run = runToCompletion(program, args);
    if (run.started && run.status == 0 && !run.endedBySignal)
        return run.standardOutput;
    if (reason)
        *reason = run.started ? QString::fromLocal8Bit(run.standardError).trimmed() : run.errorText;
    return std::nullopt;
}

void printLine(const QString &text)
{
    std::printf("%s\n", text.toLocal8Bit().constData());
}

int verbFailed(const QString &verb, const QString &reason)
{
    std::fprintf(stderr, "diskutil: %s failed: %s\n", verb.toLocal8Bit().constData(),
                 reason.toLocal8Bit().constData());
    return 1;
}

// "21.5 GB", in powers of 1000 as the system's tool counts.
QString humanSize(quint64 bytes)
{
    static const char *const units[] = {"B", "KB", "MB", "GB", "TB", "PB"};
    double value = double(bytes);
    int unit = 0;
    while (value >= 1000 && unit < 5) {
        value /= 1000;
        ++unit;
    }
    return unit == 0 ? QStringLiteral("%1 B").arg(bytes)
                     : QStringLiteral("%1 %2").arg(value, 0, 'f', 1).arg(QLatin1String(units[unit]));
}

// A value of blkid's export format, where a backslash keeps the next character as it is
// ("Zuno\ Vol").
QString unescaped(const QByteArray &value)
{
    QByteArray text;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size())
            ++i;
        text += value[i];
    }
    return QString::fromUtf8(text);
}

// Fills the type and label that are still empty from blkid's probe of the device or file,
// then the type from the mount table: lsblk takes both from udev's database, which a
// container or a system without udev lacks.
void completeFromProbe(Disk *disk)
{
    const auto probe = outputOf(QStringLiteral("/usr/sbin/blkid"),
                                {QStringLiteral("-p"), QStringLiteral("-o"), QStringLiteral("export"),
                                 QStringLiteral("--"), disk->node});
    for (const QByteArray &line : probe.value_or(QByteArray()).split('\n')) {
        if (line.startsWith("TYPE=") && disk->fileSystem.isEmpty())
            disk->fileSystem = unescaped(line.mid(5));
        else if (line.startsWith("LABEL=") && disk->label.isEmpty())
            disk->label = unescaped(line.mid(6));
    }
    if (!disk->fileSystem.isEmpty() || disk->mountPoint.isEmpty())
        return;
    const auto type = outputOf(QStringLiteral("/usr/bin/findmnt"),
                               {QStringLiteral("-n"), QStringLiteral("-o"), QStringLiteral("FSTYPE"),
                                QStringLiteral("--mountpoint"), disk->mountPoint});
    disk->fileSystem =
        QString::fromUtf8(type.value_or(QByteArray())).section(QLatin1Char('\n'), 0, 0).trimmed();
}

// An image file: its type and label from blkid's probe, its size from the file.
Disk imageFileDisk(const QString &path)
{
    Disk disk{path, QString(), QString(), QString(), quint64(QFileInfo(path).size()), true};
    completeFromProbe(&disk);
    return disk;
}

std::optional<Disk> blockDevice(const QString &device)
{
    const auto json =
        outputOf(QStringLiteral("/usr/bin/lsblk"),
                 {QStringLiteral("-J"), QStringLiteral("-b"), QStringLiteral("-o"),
                  QStringLiteral("PATH,FSTYPE,MOUNTPOINT,SIZE,LABEL"), QStringLiteral("--"), device});
    if (!json)
        return std::nullopt;
    for (const QJsonValue &entry : QJsonDocument::fromJson(*json)[QStringLiteral("blockdevices")].toArray()) {
        const QJsonObject o = entry.toObject();
        if (o[QStringLiteral("path")].toString() != device)
            continue;
        // Newer lsblk writes the size as a number, older as a text.
        const QJsonValue size = o[QStringLiteral("size")];
        Disk disk{device,
                  o[QStringLiteral("fstype")].toString(),
                  o[QStringLiteral("mountpoint")].toString(),
                  o[QStringLiteral("label")].toString(),
                  size.isString() ? size.toString().toULongLong() : quint64(size.toDouble()),
                  false};
        if (disk.fileSystem.isEmpty() || disk.label.isEmpty())
            completeFromProbe(&disk);
        return disk;
    }
    return std::nullopt;
}

std::optional<Disk> findDisk(const QString &path)
{
    const QFileInfo info(path);
    if (!path.startsWith(QLatin1Char('/')) || !info.exists())
        return std::nullopt;
    if (info.isFile())
        return imageFileDisk(path);
    if (path.startsWith(QLatin1String("/dev/")))
        return blockDevice(path);
    if (!info.isDir())
        return std::nullopt;
    const auto source = outputOf(QStringLiteral("/usr/bin/findmnt"),
                                 {QStringLiteral("-n"), QStringLiteral("-o"), QStringLiteral("SOURCE"),
                                  QStringLiteral("--mountpoint"), QDir::cleanPath(path)});
    const QString device = QString::fromLocal8Bit(source.value_or(QByteArray())).trimmed();
    if (!device.startsWith(QLatin1String("/dev/")))
        return std::nullopt;
    return blockDevice(device);
}

int info(const QString &path)
{
    const auto disk = findDisk(path);
    if (!disk)
        return fail("Could not find disk", path);
    const auto field = [](const char *name, const QString &value) {
        const QString label = QLatin1String(name) + QLatin1Char(':');
        printLine(QStringLiteral("   ") + (value.isEmpty() ? label : label.leftJustified(26) + value));
    };
    field("Device Identifier", QFileInfo(disk->node).fileName());
    field("Device Node", disk->node);
    field("Volume Name", disk->label);
    field("Mounted", disk->mountPoint.isEmpty() ? QStringLiteral("No") : QStringLiteral("Yes"));
    if (!disk->mountPoint.isEmpty())
        field("Mount Point", disk->mountPoint);
    field("File System", disk->fileSystem.toUpper());
    field("Total Size", QStringLiteral("%1 (%2 Bytes) (exactly %3 512-Byte-Units)")
                            .arg(humanSize(disk->size))
                            .arg(disk->size)
                            .arg(disk->size / 512));
    return 0;
}

// The folder below MountRoot for a volume name: no separators, never "." or "..".
QString mountFolderFor(const QString &name)
{
    QString safe = name;
    safe.replace(QLatin1Char('/'), QLatin1Char('_'));
    if (safe.isEmpty() || safe == QLatin1String(".") || safe == QLatin1String(".."))
        safe = QStringLiteral("untitled");
    return MountRoot + QLatin1Char('/') + safe;
}

int mount(const QString &device)
{
    const QString verb = QStringLiteral("mount");
    if (::geteuid() != 0)
        return verbFailed(verb, QStringLiteral("mounting needs root"));
    const auto disk = findDisk(device);
    if (!disk || disk->node != device)
        return verbFailed(verb, QStringLiteral("Could not find disk: ") + device);
    if (disk->mountPoint.isEmpty()) {
        const QString folder = mountFolderFor(disk->name());
        if (!QDir().mkpath(folder))
            return verbFailed(verb, QStringLiteral("cannot make the folder ") + folder);
        QStringList args;
        if (disk->fileSystem == QLatin1String("ntfs"))
            args << QStringLiteral("-t") << QStringLiteral("ntfs-3g");
        if (disk->imageFile)
            args << QStringLiteral("-o") << QStringLiteral("loop");
        QString reason;
        if (!outputOf(QStringLiteral("/usr/bin/mount"), args << QStringLiteral("--") << device << folder,
                      &reason)) {
            QDir().rmdir(folder);
            return verbFailed(verb, reason);
        }
    }
    printLine(QStringLiteral("Volume %1 on %2 mounted").arg(disk->name(), device));
    return 0;
}

int unmount(const QString &target, bool force)
{
    const QString verb = QStringLiteral("unmount");
    const auto disk = findDisk(target);
    if (!disk)
        return verbFailed(verb, QStringLiteral("Could not find disk: ") + target);
    const QString mountPoint = disk->imageFile ? QString() : DiskNaming::instance().mountPointOf(disk->node);
    if (mountPoint.isEmpty()) {
        printLine(QStringLiteral("Volume %1 was already unmounted").arg(disk->node));
        return 0;
    }
    QStringList args;
    if (force)
        args << QStringLiteral("--force");
    QString reason;
    if (!outputOf(QStringLiteral("/usr/bin/umount"), args << QStringLiteral("--") << mountPoint, &reason))
        return verbFailed(verb, reason);
    if (mountPoint.startsWith(MountRoot + QLatin1Char('/')))
        QDir().rmdir(mountPoint);
    printLine(QStringLiteral("Volume %1 on %2 unmounted").arg(disk->name(), disk->node));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const QStringList args = arguments(argc, argv);
    if (args.size() == 2 && args[0] == QLatin1String("info"))
        return info(args[1]);
    if (args.size() == 2 && args[0] == QLatin1String("mount"))
        return mount(args[1]);
    if (args.size() == 2 && args[0] == QLatin1String("unmount"))
        return unmount(args[1], false);
    if (args.size() == 3 && args[0] == QLatin1String("unmount") && args[1] == QLatin1String("force"))
        return unmount(args[2], true);
    return usage(kUsage);
}
