// Stand-in for the system's hdiutil over folder images (packaging/format/FolderImage.h):
// "create" writes an image (empty and writable, from a folder, or from a device's bytes),
// "mount"/"attach" unpacks one into a volume folder of the user's state folder
// (ImageAttachments.h) under a "/dev/diskN" name, "unmount" writes a writable volume back
// and removes its folder, "detach" forgets the device. Output as the system's tool prints
// it: "PERCENT:" lines with "-puppetstrings", the mount's property list with "-plist",
// "created: <file>", and "hdiutil: <verb> failed - <reason>" with status 1.
// Sparse bundles (SparseBundles.h) are made with "-type SPARSEBUNDLE" and only attached as a
// device, never mounted: "attach -nomount" prints the device, "detach" releases it.

#include "packaging/format/FolderImage.h"
#include "platform/FileSystem.h"
#include "platform/PropertyList.h"
#include "standins/ImageAttachments.h"
#include "standins/SparseBundles.h"
#include "standins/StandInMessages.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <cstdio>
#include <limits>
#include <sys/stat.h>

using namespace zuno;
using namespace zuno::packaging;
using namespace zuno::platform::standin;

namespace {

// Carries out one verb per run on a folder image or a sparse bundle. The arguments are parsed
// against a table of verbs into a Command, which main() hands to the function for that verb;
// failures come back as a reason text and end in failed(). Runs share state through
// ImageAttachments: mounting records the image's device and volume folder there, unmounting finds
// that record by the folder and detaching by the device. Mounting records the volume before it
// unpacks into it, and unmounting writes the contents back before it removes the folder, so a
// failure at either step can be undone or tried again.
const char *const kUsage =
    "hdiutil <verb> <options>\n"
    "  create <image> -type UDIF -fs HFS+ -size <n>k -volname <name> [-puppetstrings] [-ov]\n"
    "  create <image> -srcfolder <folder> | -srcdevice <device> [-volname <name>] [-format UDZO|UDRO]\n"
    "         [-size <n>b|k|m|g] [-gid <gid>] [-mode <mode>] [-puppetstrings] [-ov]\n"
    "  create <image> -type SPARSEBUNDLE -layout NONE -size <n>b|k|m|g\n"
    "  mount | attach [-puppetstrings] [-plist] <image>\n"
    "  attach -nomount <image>.sparsebundle\n"
    "  unmount <mount point>\n"
    "  detach <device>";

// The parsed command line. Options keep their leading dash as key: those that take an argument are
// in values, the others in flags. An option given twice keeps its last argument.
struct Command {
    QString verb;
    QStringList operands;
    QHash<QString, QString> values;
    QSet<QString> flags;

    bool has(const QString &option) const { return values.contains(option) || flags.contains(option); }
    // An option that was not given yields the fallback, by default a null string; an empty
    // argument that was given is returned as it is.
    QString value(const QString &option, const QString &fallback = QString()) const
    {
        return values.value(option, fallback);
    }
};

// What parse() accepts after a verb: options that take an argument, options that do not, and the
// exact number of operands. The verbs in the table all keep the default of one operand.
struct VerbOptions {
    QStringList valued;
    QStringList flags;
    int operands = 1;
};

// Built on the first call and kept for the whole run. A verb that is missing here is refused by
// parse(), so a new verb needs an entry here as well as a branch in main().
const QHash<QString, VerbOptions> &verbs()
{
    // Shared by "mount" and "attach", which therefore accept the same options, "-nomount"
    // included.
    static const VerbOptions mount{
        {}, {QStringLiteral("-puppetstrings"), QStringLiteral("-plist"), QStringLiteral("-nomount")}};
    static const QHash<QString, VerbOptions> table = {
        {QStringLiteral("create"),
         {{QStringLiteral("-type"), QStringLiteral("-fs"), QStringLiteral("-size"),
           QStringLiteral("-volname"), QStringLiteral("-srcfolder"), QStringLiteral("-srcdevice"),
           QStringLiteral("-format"), QStringLiteral("-gid"), QStringLiteral("-mode"),
           QStringLiteral("-layout")},
          {QStringLiteral("-puppetstrings"), QStringLiteral("-ov")}}},
        {QStringLiteral("mount"), mount},
        {QStringLiteral("attach"), mount},
        {QStringLiteral("unmount"), {}},
        {QStringLiteral("detach"), {}},
    };
    return table;
}

// Sorts the arguments by the verb's table entry: "create a -size 10m -ov" gives the operand "a",
// the value "10m" for "-size" and the flag "-ov". False for an unknown verb or option, or a wrong
// number of operands.
bool parse(const QStringList &args, Command *command)
{
    if (args.isEmpty() || !verbs().contains(args[0]))
        return false;
    command->verb = args[0];
    // The lookup in the const hash returns a copy, which this reference keeps alive until the
    // function ends.
    const VerbOptions &options = verbs()[args[0]];
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString &arg = args[i];
        // The next argument is taken whatever it looks like, even with a leading dash. A valued
        // option at the very end has no argument, so it falls through to the dash test below and
        // is refused.
        if (options.valued.contains(arg) && i + 1 < args.size())
            command->values.insert(arg, args[++i]);
        else if (options.flags.contains(arg))
            command->flags.insert(arg);
        else if (arg.startsWith(QLatin1Char('-')))
            return false;
        else
            command->operands << arg;
    }
    return command->operands.size() == options.operands;
}

// Returns the exit status, so that callers can report and leave in one statement. The verb is the
// one typed, so "attach" is not reported as "mount".
int failed(const QString &verb, const QString &reason)
{
    std::fprintf(stderr, "hdiutil: %s failed - %s\n", verb.toLocal8Bit().constData(),
                 reason.toLocal8Bit().constData());
    return 1;
}

void printLine(const QString &text)
{
    std::printf("%s\n", text.toLocal8Bit().constData());
    // Output to a pipe is buffered in blocks; without the flush a reading program would get the
    // progress lines late and all together.
    std::fflush(stdout);
}

// Without the flag this is an empty function, so whoever receives it must test it before a call.
FolderImage::Progress puppetStrings(const Command &command)
{
    if (!command.has(QStringLiteral("-puppetstrings")))
        return {};
    // Fixed notation with six decimals: 42.5 is printed as "PERCENT:42.500000".
    return [](double percent) { printLine(QStringLiteral("PERCENT:%1").arg(percent, 0, 'f', 6)); };
}

// "<n>b" (512-byte sectors), "<n>k", "<n>m" or "<n>g" in bytes.
std::optional<quint64> sizeInBytes(const QString &text)
{
    // Nineteen digits always fit in 64 bits, so only the multiplication by the unit can still
    // overflow.
    static const QRegularExpression form(QStringLiteral("^([0-9]{1,19})([bkmg])$"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QHash<QChar, quint64> units = {
        {u'b', 512}, {u'k', 1024}, {u'm', 1024 * 1024}, {u'g', 1024 * 1024 * 1024}};
    // The pattern ignores case, hence toLower(): "10M" and "10m" are the same size. The pattern
    // admits just the four letters in the table, so unit is not 0 in the division below.
    const quint64 unit = units.value(match.captured(2).toLower().at(0));
    bool ok = false;
    const quint64 count = match.captured(1).toULongLong(&ok);
    // Dividing the maximum avoids the overflow it tests for: with "g" the largest count is
    // 17179869183, and 17179869184 is refused. "20g" gives 21474836480.
    if (!ok || count > std::numeric_limits<quint64>::max() / unit)
        return std::nullopt;
    return count * unit;
}

// Reads the text as octal, so "755" gives 493. Values up to 07777 leave room for the set-id and
// sticky bits; a digit 8 or 9 makes it invalid.
std::optional<int> permissionBits(const QString &text)
{
    bool ok = false;
    const uint mode = text.toUInt(&ok, 8);
    return ok && mode <= 07777 ? std::optional<int>(int(mode)) : std::nullopt;
}

// lstat() does not follow links, so a dangling link counts as existing too. Any failure of the
// call reads as "not there".
bool itemExists(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// --- create ------------------------------------------------------------------------------

// What the image will say of itself, from the options; a null reason when they make sense.
QString describeImage(const Command &command, FolderImageInfo *info)
{
    const QString folder = command.value(QStringLiteral("-srcfolder"));
    const bool fromSource =
        command.has(QStringLiteral("-srcfolder")) || command.has(QStringLiteral("-srcdevice"));
    if (command.has(QStringLiteral("-srcfolder")) && command.has(QStringLiteral("-srcdevice")))
        return QStringLiteral("only one of -srcfolder and -srcdevice may be given");
    // create() has sent SPARSEBUNDLE elsewhere by now; what is left must be UDIF, which is also
    // assumed when there is no "-type".
    if (command.value(QStringLiteral("-type"), QStringLiteral("UDIF")) != QLatin1String("UDIF"))
        return QStringLiteral("unsupported image type ") + command.value(QStringLiteral("-type"));
    if (command.has(QStringLiteral("-mode"))) {
        const auto mode = permissionBits(command.value(QStringLiteral("-mode")));
        if (!mode)
            return QStringLiteral("invalid mode ") + command.value(QStringLiteral("-mode"));
        info->rootMode = *mode;
    }
    // An image from a source may leave the size out; create() then sets the limit to what the
    // source needs.
    if (command.has(QStringLiteral("-size"))) {
        const auto size = sizeInBytes(command.value(QStringLiteral("-size")));
        if (!size)
            return QStringLiteral("invalid size ") + command.value(QStringLiteral("-size"));
        info->sizeLimit = *size;
    }
    info->rawDevice = command.has(QStringLiteral("-srcdevice"));
    info->writable = !fromSource;
    // "UDIF" is the format of an empty, writable image. It is not allowed for one made from a
    // source, which the format check below enforces.
    info->format = fromSource ? command.value(QStringLiteral("-format"), QStringLiteral("UDZO"))
                              : QStringLiteral("UDIF");
    if (!fromSource && command.has(QStringLiteral("-format")))
        return QStringLiteral("-format needs -srcfolder or -srcdevice");
    if (!FolderImage::isKnownFormat(info->format) || (fromSource && info->format == QLatin1String("UDIF")))
        return QStringLiteral("unsupported image format ") + info->format;
    if (!fromSource && !command.has(QStringLiteral("-size")))
        return QStringLiteral("an empty image needs -size");
    // cleanPath() drops a trailing slash, which would otherwise leave an empty file name:
    // "/work/Photos/" gives the volume name "Photos".
    const QString fallbackName = fromSource && !info->rawDevice
                                     ? QFileInfo(QDir::cleanPath(folder)).fileName()
                                     : QStringLiteral("untitled");
    info->volumeName = command.value(QStringLiteral("-volname"), fallbackName);
    if (!info->rawDevice && !FolderImage::isValidVolumeName(info->volumeName))
        return QStringLiteral("invalid volume name");
    // Null, not merely empty, means success: create() tests isNull().
    return QString();
}

// There is no separate test for a missing "-size": its null value fails in sizeInBytes() and is
// reported as an invalid size.
int createSparse(const Command &command)
{
    if (command.value(QStringLiteral("-layout"), QStringLiteral("NONE")) != QLatin1String("NONE"))
        return failed(command.verb,
                      QStringLiteral("unsupported layout ") + command.value(QStringLiteral("-layout")));
    const auto size = sizeInBytes(command.value(QStringLiteral("-size")));
    if (!size)
        return failed(command.verb, QStringLiteral("invalid size ") + command.value(QStringLiteral("-size")));
    QString reason;
    const auto bundle = createSparseBundle(command.operands[0], *size, &reason);
    if (!bundle)
        return failed(command.verb, reason);
    printLine(QStringLiteral("created: ") + *bundle);
    return 0;
}

// Checks everything that can be checked before it writes: the target name, the options, then the
// size of the source.
int create(const Command &command)
{
    const QString verb = command.verb;
    if (command.value(QStringLiteral("-type")) == QLatin1String("SPARSEBUNDLE"))
        return createSparse(command);
    // The suffix is added before the existence test, so "Backup" is checked and written as
    // "Backup.dmg". The comparison is case-sensitive.
    QString imagePath = command.operands[0];
    if (!imagePath.endsWith(QLatin1String(".dmg")))
        imagePath += QStringLiteral(".dmg");
    if (itemExists(imagePath) && !command.has(QStringLiteral("-ov")))
        return failed(verb, QStringLiteral("File exists"));
    FolderImageInfo info;
    const QString problem = describeImage(command, &info);
    if (!problem.isNull())
        return failed(verb, problem);
    const bool device = command.has(QStringLiteral("-srcdevice"));
    // For an empty image neither option is present, and writeFolder() below gets a null source.
    const QString source =
        command.value(device ? QStringLiteral("-srcdevice") : QStringLiteral("-srcfolder"));
    ZUNOError error;
    // Only an image made from a source is not writable, so this measures the source; an empty
    // image has nothing to measure.
    if (!info.writable) {
        const auto needed = FolderImage::sourceSize(source, device, &error);
        if (!needed)
            return failed(verb, error.localizedDescription());
        if (!command.has(QStringLiteral("-size")))
            info.sizeLimit = *needed;
        // A source that fits exactly passes. With "-size 2m" the limit is 2097152 bytes, so a
        // source of 3000000 bytes is refused before any image is written.
        if (*needed > info.sizeLimit)
            return failed(verb,
                          QStringLiteral("the source needs %1 bytes, more than the image size of %2 bytes")
                              .arg(*needed)
                              .arg(info.sizeLimit));
    }
    const FolderImage::Progress progress = puppetStrings(command);
    const bool written = device ? FolderImage::writeDevice(imagePath, info, source, progress, &error)
                                : FolderImage::writeFolder(imagePath, info, source, progress, &error);
    if (!written)
        return failed(verb, error.localizedDescription());
    printLine(QStringLiteral("created: ") + imagePath);
    return 0;
}

// --- mount -------------------------------------------------------------------------------

void printMount(const Command &command, const AttachedImage &image)
{
    // Two tab-separated lines: the whole device, whose mount point column stays empty, then the
    // slice with its mount point. The property list below describes the same two entries.
    if (!command.has(QStringLiteral("-plist"))) {
        printLine(image.deviceEntry() + QStringLiteral("\tApple_partition_scheme\t"));
        printLine(image.sliceEntry() + QStringLiteral("\tApple_HFS\t") + image.mountPoint);
        return;
    }
    const QVariantList entities = {
        QVariantMap{{QStringLiteral("content-hint"), QStringLiteral("Apple_partition_scheme")},
                    {QStringLiteral("dev-entry"), image.deviceEntry()},
                    {QStringLiteral("potentially-mountable"), false}},
        QVariantMap{{QStringLiteral("content-hint"), QStringLiteral("Apple_HFS")},
                    {QStringLiteral("dev-entry"), image.sliceEntry()},
                    {QStringLiteral("mount-point"), image.mountPoint},
                    {QStringLiteral("potentially-mountable"), true}},
    };
    const QByteArray xml =
        platform::propertyListToXml(QVariantMap{{QStringLiteral("system-entities"), entities}});
    std::fwrite(xml.constData(), 1, size_t(xml.size()), stdout);
    std::fflush(stdout);
}

// What reserveVolume() did, so that mount() knows whether to unpack and releaseVolume() knows how
// much to undo.
struct Reservation {
    AttachedImage image;
    // The image had a device before this run; its volume may be mounted already.
    bool wasAttached = false;
    // Implies wasAttached. No folder was made in this case, so releaseVolume() must not be called:
    // it would remove the volume in use.
    bool wasMounted = false;
};

// Gives the image a device (its own when it is attached already) and a new volume folder,
// recorded at once so that no other run takes either. Nothing, with the reason, on failure.
std::optional<Reservation> reserveVolume(const QString &imagePath, const struct stat &file,
                                         const FolderImageInfo &info, QString *reason)
{
    ImageAttachments state;
    if (!state.isOpen()) {
        *reason = state.failure();
        return std::nullopt;
    }
    Reservation reservation;
    // Matched by device and inode, not by path, so an image reached through a link or another
    // spelling of its path is still recognised.
    const auto attached = state.findByImage(file.st_dev, file.st_ino);
    reservation.wasAttached = attached.has_value();
    reservation.wasMounted = attached && !attached->mountPoint.isEmpty();
    reservation.image = attached ? *attached : AttachedImage{state.freeNumber(), imagePath,     file.st_dev,
                                                             file.st_ino,        info.writable, QString()};
    // Returning here keeps the recorded volume; going on would make a second folder and overwrite
    // the mount point of the first.
    if (reservation.wasMounted)
        return reservation;
    reservation.image.mountPoint = state.makeVolumeFolder(info.volumeName, reason);
    if (reservation.image.mountPoint.isNull())
        return std::nullopt;
    // A folder without a record could not be found by unmount, so it is removed again.
    if (!state.store(reservation.image, reason)) {
        platform::removeItem(reservation.image.mountPoint);
        return std::nullopt;
    }
    return reservation;
}

// Undoes reserveVolume() after a failed unpacking: an image that was attached before stays
// attached without a volume; a new one is forgotten.
void releaseVolume(const Reservation &reservation)
{
    platform::removeItem(reservation.image.mountPoint);
    ImageAttachments state;
    // Failures here are dropped, because mount() reports the error of the unpacking that led here.
    QString ignored;
    if (!reservation.wasAttached) {
        state.forget(reservation.image.number, &ignored);
        return;
    }
    AttachedImage unmounted = reservation.image;
    // An empty mount point marks an image as attached but not mounted; the next mount then reuses
    // its device number.
    unmounted.mountPoint.clear();
    state.store(unmounted, &ignored);
}

int attachWithoutMounting(const Command &command)
{
    QString reason;
    const auto device = attachSparseBundle(command.operands[0], &reason);
    if (!device)
        return failed(command.verb, reason);
    printLine(*device);
    return 0;
}

int mount(const Command &command)
{
    const QString verb = command.verb;
    // Decided before the checks below, which expect a regular file holding a folder image.
    if (command.has(QStringLiteral("-nomount")))
        return attachWithoutMounting(command);
    // The path is recorded for a later run, which may have another working directory when it
    // writes the volume back.
    const QString imagePath = QFileInfo(command.operands[0]).absoluteFilePath();
    struct stat file {};
    // stat() follows links, so the device and inode recorded are those of the image file itself. A
    // folder or device gets the same message as a missing file.
    if (::stat(QFile::encodeName(imagePath).constData(), &file) != 0 || !S_ISREG(file.st_mode))
        return failed(verb, QStringLiteral("No such file or directory"));
    ZUNOError error;
    const auto info = FolderImage::readInfo(imagePath, &error);
    if (!info)
        return failed(verb, error.localizedDescription());
    if (info->rawDevice)
        return failed(verb, QStringLiteral("no mountable file systems"));
    QString reason;
    const auto reserved = reserveVolume(imagePath, file, *info, &reason);
    if (!reserved)
        return failed(verb, reason);
    // Mounting twice succeeds and prints the existing volume, without unpacking over files that
    // may have changed since.
    if (reserved->wasMounted) {
        printMount(command, reserved->image);
        return 0;
    }
    const QString folder = reserved->image.mountPoint;
    const auto unpacked = FolderImage::extract(imagePath, folder, puppetStrings(command), &error);
    if (!unpacked) {
        releaseVolume(*reserved);
        return failed(verb, error.localizedDescription());
    }
    // A negative mode means that none was recorded. It is set after unpacking, since a mode such
    // as 0555 would keep an ordinary user from creating files in the folder.
    if (unpacked->rootMode >= 0)
        ::chmod(QFile::encodeName(folder).constData(), mode_t(unpacked->rootMode));
    printMount(command, reserved->image);
    return 0;
}

// --- unmount and detach -----------------------------------------------------------------

// A writable volume's contents go back into its image file while that is still the file
// that was attached; a file removed or replaced since gets nothing, as an unlinked file
// would not.
bool writeBack(AttachedImage &image, QString *reason)
{
    struct stat file {};
    const QByteArray path = QFile::encodeName(image.imagePath);
    // These cases return true, not false: there is nothing to write, and the unmount goes on.
    if (!image.writable || ::stat(path.constData(), &file) != 0 || file.st_dev != image.imageDevice ||
        file.st_ino != image.imageInode)
        return true;
    ZUNOError error;
    // The image's own description is read again and passed on, so the rewritten image is described
    // as it was before.
    const auto info = FolderImage::readInfo(image.imagePath, &error);
    if (!info || !FolderImage::writeFolder(image.imagePath, *info, image.mountPoint, {}, &error)) {
        *reason = error.localizedDescription();
        return false;
    }
    ::stat(path.constData(), &file);
    // Writing may have put a new file in place of the old one. Without the new identity,
    // findByImage() would miss the image at the next mount and give it a second device.
    image.imageDevice = file.st_dev;
    image.imageInode = file.st_ino;
    return true;
}

// The order matters: contents are written back, then the folder is removed, then the record is
// stored. A failed write returns before the removal, so the changed files stay in the volume
// folder.
bool unmountVolume(ImageAttachments &state, AttachedImage &image, QString *reason)
{
    if (!writeBack(image, reason))
        return false;
    ZUNOError error;
    if (!platform::removeItem(image.mountPoint, &error)) {
        *reason = error.localizedDescription();
        return false;
    }
    // The record stays, with its device number and the identity that writeBack() may have changed;
    // detach() is what forgets it.
    image.mountPoint.clear();
    return state.store(image, reason);
}

// Finds the volume by its folder. The device stays attached afterwards, so the image can be
// mounted again under the same name or be detached.
int unmount(const Command &command)
{
    const QString folder = command.operands[0];
    ImageAttachments state;
    if (!state.isOpen())
        return failed(command.verb, state.failure());
    auto image = state.findByMountPoint(folder);
    if (!image)
        return failed(command.verb, QStringLiteral("No such file or directory"));
    QString reason;
    if (!unmountVolume(state, *image, &reason))
        return failed(command.verb, reason);
    printLine(QStringLiteral("\"%1\" unmounted successfully.").arg(folder));
    return 0;
}

void printDetached(const QString &name)
{
    printLine(QStringLiteral("\"%1\" unmounted.").arg(name));
    printLine(QStringLiteral("\"%1\" ejected.").arg(name));
}

int detachSparse(const Command &command)
{
    const QString device = command.operands[0];
    QString reason;
    if (!detachSparseBundle(device, &reason))
        return failed(command.verb, reason);
    // Just the last part of the path is printed: "/dev/disk4" becomes "disk4".
    printDetached(QFileInfo(device).fileName());
    return 0;
}

int detach(const Command &command)
{
    // Sparse bundle devices are sorted out first; their branch does not open ImageAttachments.
    if (isSparseBundleDevice(command.operands[0]))
        return detachSparse(command);
    ImageAttachments state;
    if (!state.isOpen())
        return failed(command.verb, state.failure());
    auto image = state.findByDeviceEntry(command.operands[0]);
    if (!image)
        return failed(command.verb, QStringLiteral("No such file or directory"));
    QString reason;
    // A volume still mounted is unmounted first, with its write-back. If that fails the image
    // stays attached; forgetting it anyway would leave a folder that no record leads to.
    if (!image->mountPoint.isEmpty() && !unmountVolume(state, *image, &reason))
        return failed(command.verb, reason);
    if (!state.forget(image->number, &reason))
        return failed(command.verb, reason);
    printDetached(image->deviceName());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    Command command;
    if (!parse(arguments(argc, argv), &command))
        return usage(kUsage);
    if (command.verb == QLatin1String("create"))
        return create(command);
    if (command.verb == QLatin1String("unmount"))
        return unmount(command);
    if (command.verb == QLatin1String("detach"))
        return detach(command);
    // parse() admits only verbs from the table, so "mount" and "attach" are all that is left here.
    return mount(command);
}
