/*
 * Stores a folder or the raw bytes of a device as a tar archive whose first member is a property
 * list describing the image. Writers measure the source first, then open an ImageOutput, which
 * puts the description in front, add the content and finish. Readers all go through openImage(),
 * which checks the description and leaves the reader at the content, so readInfo() can stop there
 * while extract() and scan() read on. ProgressSteps turns byte counts into percentages for the
 * caller's callback.
 */
#include "packaging/format/FolderImage.h"
#include "packaging/format/ArchiveFileOutput.h"
#include "packaging/format/FolderWalk.h"
#include "packaging/format/LibArchive.h"
#include "packaging/format/PackageFormatError.h"
#include "platform/FileSystem.h"
#include "platform/ItemStatus.h"
#include "platform/PropertyList.h"
#include "platform/Utf8Locale.h"

#include <QFile>
#include <QFileInfo>
#include <ctime>

namespace zuno::packaging {

namespace {

// Has to be the first member: openImage() looks at no other, so an image with anything ahead of it
// is not recognized.
const QByteArray kInfoName = QByteArrayLiteral(".zuno-image.plist");
const QByteArray kRawName = QByteArrayLiteral("raw-device");
// A description is a few hundred bytes; anything much larger is no image of ours.
constexpr la_int64_t kLargestInfo = 64 * 1024;
constexpr qsizetype kImageChunkSize = 256 * 1024;

// The keys are part of the image format, shared by infoBytes() and infoFromBytes(). Renaming one
// would make existing images lose that value or be refused.
const QString kVolumeNameKey = QStringLiteral("volume-name");
const QString kFormatKey = QStringLiteral("format");
const QString kSizeLimitKey = QStringLiteral("size-limit");
const QString kWritableKey = QStringLiteral("writable");
const QString kRawDeviceKey = QStringLiteral("raw-device");
const QString kRootModeKey = QStringLiteral("root-mode");

bool notRecognized(ZUNOError *error, const QString &imagePath)
{
    return formatError(error, PackageFormatMalformed, imagePath + QStringLiteral(": image not recognized"));
}

// Turns the property list into a checked description. A missing key gives an empty string, 0 or
// false; a missing format is thus refused as unknown, and a missing volume name is refused unless
// the image holds a raw device.
std::optional<FolderImageInfo> infoFromBytes(const QByteArray &bytes, const QString &imagePath,
                                             ZUNOError *error)
{
    const QVariant value = platform::propertyListFromData(bytes);
    if (value.typeId() != QMetaType::QVariantMap) {
        notRecognized(error, imagePath);
        return std::nullopt;
    }
    const QVariantMap map = value.toMap();
    FolderImageInfo info;
    info.volumeName = map.value(kVolumeNameKey).toString();
    info.format = map.value(kFormatKey).toString();
    info.sizeLimit = map.value(kSizeLimitKey).toULongLong();
    info.writable = map.value(kWritableKey).toBool();
    info.rawDevice = map.value(kRawDeviceKey).toBool();
    // -1 means that the image records no mode for its root; any other value has to lie within the
    // permission bits, 0 to 07777.
    info.rootMode = map.value(kRootModeKey, -1).toInt();
    if (!FolderImage::isKnownFormat(info.format) || info.rootMode < -1 || info.rootMode > 07777) {
        notRecognized(error, imagePath);
        return std::nullopt;
    }
    // The name becomes a folder's name when the image is mounted.
    if (!info.rawDevice && !FolderImage::isValidVolumeName(info.volumeName)) {
        formatError(error, PackageFormatRefusedEntry, imagePath + QStringLiteral(": invalid volume name"));
        return std::nullopt;
    }
    return info;
}

QByteArray infoBytes(const FolderImageInfo &info)
{
    QVariantMap map{{kVolumeNameKey, info.volumeName},
                    {kFormatKey, info.format},
                    {kSizeLimitKey, info.sizeLimit},
                    {kWritableKey, info.writable},
                    {kRawDeviceKey, info.rawDevice}};
    // An unset root mode is left out instead of being stored as -1; reading fills in the -1 again.
    if (info.rootMode >= 0)
        map.insert(kRootModeKey, info.rootMode);
    return platform::propertyListToXml(map);
}

// The callback may be empty, in which case nothing is reported.
void report(const FolderImage::Progress &progress, double percent)
{
    if (progress)
        progress(percent);
}

// A new image, which replaces the old file only when finish() succeeds (ArchiveFileOutput):
// otherwise nothing of it is left once the object goes.
class ImageOutput {
public:
    // Must be the first call on the object, as it makes the writer the other methods use. Format
    // and filter are set before the output is opened, and the description is written before a
    // caller can add members. Only "UDZO" is compressed; the other formats give a plain archive.
    bool open(const QString &imagePath, const FolderImageInfo &info, ZUNOError *error)
    {
        m_writer.reset(archive_write_new());
        archive_write_set_format_pax_restricted(m_writer.get());
        if (info.format == QLatin1String("UDZO"))
            archive_write_add_filter_gzip(m_writer.get());
        return m_output.open(m_writer.get(), QFileInfo(imagePath).absoluteFilePath(), error) &&
               writeMember(kInfoName, infoBytes(info), error);
    }

    archive *writer() const { return m_writer.get(); }

    // The size stands in the header ahead of the data, so it must be known now, and the
    // writeData() calls that follow have to add up to it.
    bool writeHeader(const QByteArray &name, qint64 size, ZUNOError *error)
    {
        std::unique_ptr<archive_entry, void (*)(archive_entry *)> entry(archive_entry_new(),
                                                                        archive_entry_free);
        archive_entry_copy_pathname(entry.get(), name.constData());
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_perm(entry.get(), 0644);
        archive_entry_set_size(entry.get(), size);
        archive_entry_set_mtime(entry.get(), std::time(nullptr), 0);
        return archive_write_header(m_writer.get(), entry.get()) == ARCHIVE_OK || failed(error);
    }

    // The library returns how many bytes it took; a count below size is treated as a failure just
    // like a negative one.
    bool writeData(const char *data, qint64 size, ZUNOError *error)
    {
        return archive_write_data(m_writer.get(), data, size_t(size)) == size || failed(error);
    }

    bool finishEntry(ZUNOError *error)
    {
        return archive_write_finish_entry(m_writer.get()) == ARCHIVE_OK || failed(error);
    }

    // The writer is closed first, since that still sends the end of the archive to the output.
    // Only after that succeeds may the output be closed, which puts the new image in place of the
    // old.
    bool finish(ZUNOError *error)
    {
        if (archive_write_close(m_writer.get()) != ARCHIVE_OK)
            return failed(error);
        return m_output.close(error);
    }

private:
    bool writeMember(const QByteArray &name, const QByteArray &data, ZUNOError *error)
    {
        return writeHeader(name, data.size(), error) && writeData(data.constData(), data.size(), error) &&
               finishEntry(error);
    }

    bool failed(ZUNOError *error) const { return m_output.failed(m_writer.get(), error); }

    // The writer's last writes go to the output as the writer goes: the output outlives it.
    ArchiveFileOutput m_output;
    ArchiveWriter m_writer;
};

// Appends until the library reports the end of the member with 0. It sets no bound of its own;
// openImage() checks the member's stated size before calling it.
bool readAllData(archive *in, QByteArray *data)
{
    for (;;) {
        char buffer[8192];
        const la_ssize_t got = archive_read_data(in, buffer, sizeof buffer);
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        data->append(buffer, got);
    }
}

// The image opened for reading, its description read and checked; the reader stands at
// the first member after it.
ArchiveReader openImage(const QString &imagePath, FolderImageInfo *info, ZUNOError *error)
{
    ArchiveReader reader = openPayloadReader(imagePath, error);
    if (!reader)
        return nullptr;
    archive_entry *entry = nullptr;
    // The tests run in this order because entry is filled in only when a header was read. A null
    // name becomes an empty QByteArray and so fails the comparison.
    if (archive_read_next_header(reader.get(), &entry) != ARCHIVE_OK ||
        QByteArray(archive_entry_pathname(entry)) != kInfoName || archive_entry_filetype(entry) != AE_IFREG ||
        archive_entry_size(entry) > kLargestInfo) {
        notRecognized(error, imagePath);
        return nullptr;
    }
    QByteArray bytes;
    if (!readAllData(reader.get(), &bytes)) {
        formatError(error, PackageFormatMalformed,
                    imagePath + QStringLiteral(": ") + archiveErrorText(reader.get()));
        return nullptr;
    }
    const auto read = infoFromBytes(bytes, imagePath, error);
    if (!read)
        return nullptr;
    *info = *read;
    return reader;
}

// Takes the position of the device's end as its size. The descriptor is closed on return, so a
// caller that wants the data opens the device again and starts at its beginning.
std::optional<quint64> deviceSize(const QString &device, ZUNOError *error)
{
    const platform::UniqueDescriptor file = platform::openForReading(QFile::encodeName(device));
    if (!file.isOpen()) {
        formatError(error, PackageFormatFileError, systemErrorText(device));
        return std::nullopt;
    }
    const qint64 size = platform::seekToEnd(file.get());
    if (size < 0) {
        formatError(error, PackageFormatFileError, systemErrorText(device));
        return std::nullopt;
    }
    return quint64(size);
}

// Adds up the sizes of regular files only; folders and links count as nothing. A file of 10 bytes
// with two names in the folder adds 20. The sum is what writeFolder() measures its progress
// against.
std::optional<quint64> folderContentSize(const QString &folder, ZUNOError *error)
{
    if (!QFileInfo(folder).isDir()) {
        formatError(error, PackageFormatFileError, folder + QStringLiteral(": Not a directory"));
        return std::nullopt;
    }
    quint64 total = 0;
    const bool walked = walkFolder(
        folder,
        [&](const FolderItem &item) {
            if (item.status.isRegular())
                total += quint64(item.status.size);
            return true;
        },
        error);
    return walked ? std::optional<quint64>(total) : std::nullopt;
}

// Reports the share done once it has moved by a whole percent.
class ProgressSteps {
public:
    // Keeps a reference to the callback, which must therefore outlive this object. The start is
    // reported here as 0, so reached() begins with 1.
    ProgressSteps(const FolderImage::Progress &progress, quint64 total) : m_progress(progress), m_total(total)
    {
        report(m_progress, 0);
    }

    // done is the running total, not the latest piece. With a total of 400, done = 4 reports 1,
    // done = 7 is still 1 and stays silent, and done = 8 reports 2. A total of 0 returns early,
    // before the division, and a total that was exceeded is held at 100.
    void reached(quint64 done)
    {
        if (m_total == 0)
            return;
        const int percent = int(qMin<quint64>(100, done * 100 / m_total));
        if (percent <= m_last)
            return;
        m_last = percent;
        report(m_progress, percent);
    }

    // Brings the report to 100 when the bytes counted fell short of the total or the total was 0.
    // If reached() has already reported 100, it is not repeated.
    void finished()
    {
        if (m_last < 100)
            report(m_progress, 100);
    }

private:
    const FolderImage::Progress &m_progress;
    quint64 m_total;
    int m_last = 0;
};

} // namespace

// A slash, "." or ".." would make the name lead to another folder than the one meant, and a null
// character would end the path early once it reaches the system.
bool FolderImage::isValidVolumeName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

// The comparison is exact, letter case included. It guards reading alone: the write functions
// below store info.format as given, and an image with an unknown format could not be opened again.
bool FolderImage::isKnownFormat(const QString &format)
{
    return format == QLatin1String("UDIF") || format == QLatin1String("UDZO") ||
           format == QLatin1String("UDRO");
}

std::optional<quint64> FolderImage::sourceSize(const QString &source, bool device, ZUNOError *error)
{
    return device ? deviceSize(source, error) : folderContentSize(source, error);
}

bool FolderImage::writeFolder(const QString &imagePath, const FolderImageInfo &info, const QString &folder,
                              const Progress &progress, ZUNOError *error)
{
    const platform::ScopedUtf8Locale utf8Names;
    // A null folder makes an image that holds only its description. The total stays 0, so progress
    // goes straight from 0 to 100.
    quint64 total = 0;
    if (!folder.isNull()) {
        const auto size = folderContentSize(folder, error);
        if (!size)
            return false;
        total = *size;
    }
    // The folder is measured before the output is opened, so one that cannot be read fails before
    // a new image is begun.
    ImageOutput output;
    if (!output.open(imagePath, info, error))
        return false;
    ProgressSteps steps(progress, total);
    quint64 written = 0;
    // The last function receives the size of each piece and adds it to written, because steps
    // expects the running total.
    const bool walked =
        folder.isNull() ||
        writeFolderEntries(
            folder, output.writer(), [](const QByteArray &relativePath) { return relativePath; }, error,
            [&](qint64 bytes) { steps.reached(written += quint64(bytes)); });
    if (!walked || !output.finish(error))
        return false;
    steps.finished();
    return true;
}

// Stores the device as one member of exactly the size measured beforehand. info is written as
// given, so the caller must have set rawDevice: that flag is what makes extract() refuse the image
// instead of unpacking it as a folder.
bool FolderImage::writeDevice(const QString &imagePath, const FolderImageInfo &info, const QString &device,
                              const Progress &progress, ZUNOError *error)
{
    const platform::ScopedUtf8Locale utf8Names;
    const auto size = deviceSize(device, error);
    if (!size)
        return false;
    const platform::UniqueDescriptor file = platform::openForReading(QFile::encodeName(device));
    if (!file.isOpen())
        return formatError(error, PackageFormatFileError, systemErrorText(device));
    ImageOutput output;
    ProgressSteps steps(progress, *size);
    bool ok = output.open(imagePath, info, error) && output.writeHeader(kRawName, qint64(*size), error);
    QByteArray buffer(kImageChunkSize, Qt::Uninitialized);
    quint64 done = 0;
    while (ok && done < *size) {
        // Asks for no more than is left: a device of 300 KiB is read as 256 KiB and then 44 KiB.
        // Bytes that appear beyond the measured size are not read, as the header has already fixed
        // the member's length.
        const qint64 got = platform::readSome(file.get(), buffer.data(),
                                              qint64(qMin<quint64>(*size - done, quint64(buffer.size()))));
        // The end of the device before the stated size is an error, since the member would be
        // shorter than its header says. A negative count is a failed read and takes the system's
        // reason.
        if (got <= 0) {
            ok = got == 0 ? formatError(error, PackageFormatFileError,
                                        device + QStringLiteral(": device shrank while read"))
                          : formatError(error, PackageFormatFileError, systemErrorText(device));
            break;
        }
        ok = output.writeData(buffer.constData(), got, error);
        steps.reached(done += quint64(got));
    }
    if (!ok || !output.finishEntry(error) || !output.finish(error))
        return false;
    steps.finished();
    return true;
}

// Reads no further than the description, so success says nothing about the state of the content
// behind it.
std::optional<FolderImageInfo> FolderImage::readInfo(const QString &imagePath, ZUNOError *error)
{
    const platform::ScopedUtf8Locale utf8Names;
    FolderImageInfo info;
    if (!openImage(imagePath, &info, error))
        return std::nullopt;
    return info;
}

std::optional<FolderImageInfo> FolderImage::extract(const QString &imagePath, const QString &folder,
                                                    const Progress &progress, ZUNOError *error)
{
    const platform::ScopedUtf8Locale utf8Names;
    FolderImageInfo info;
    ArchiveReader reader = openImage(imagePath, &info, error);
    if (!reader)
        return std::nullopt;
    // Checked before the destination is prepared, so a raw image leaves the destination untouched.
    if (info.rawDevice) {
        formatError(error, PackageFormatUnsupported, QStringLiteral("no mountable file systems"));
        return std::nullopt;
    }
    // The disk writer refuses any link on the way, so the destination is named without any.
    const QString root = preparedFolder(folder, error);
    if (root.isNull())
        return std::nullopt;
    // Progress is measured in bytes of the image file, not of the unpacked data: the index -1
    // below asks for the count at the file's end of the filter chain. It can thus be compared with
    // the file's size even when the image is compressed.
    ProgressSteps steps(progress, quint64(QFileInfo(imagePath).size()));
    archive *in = reader.get();
    const bool extracted = extractEntries(
        in, imagePath, root, [](const QByteArray &) { return true; }, error,
        [&] { steps.reached(quint64(archive_filter_bytes(in, -1))); });
    if (!extracted)
        return std::nullopt;
    steps.finished();
    return info;
}

// Reads the whole image and drops the data, so that damage in headers, compression or content
// comes to light without anything being written to disk. The description has already been read and
// checked by openImage().
bool FolderImage::scan(const QString &imagePath, ZUNOError *error)
{
    const platform::ScopedUtf8Locale utf8Names;
    FolderImageInfo info;
    ArchiveReader reader = openImage(imagePath, &info, error);
    if (!reader)
        return false;
    for (;;) {
        archive_entry *entry = nullptr;
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            return true;
        const void *block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        // Starting from the header's status keeps the loop from reading data after a bad header. A
        // sound member ends with status ARCHIVE_OK and read ARCHIVE_EOF; any other pair, a warning
        // included, fails the scan.
        int read = status;
        while (read == ARCHIVE_OK)
            read = archive_read_data_block(reader.get(), &block, &size, &offset);
        if (status != ARCHIVE_OK || read != ARCHIVE_EOF)
            return formatError(error, PackageFormatMalformed,
                               imagePath + QStringLiteral(": ") + archiveErrorText(reader.get()));
    }
}

} // namespace zuno::packaging
