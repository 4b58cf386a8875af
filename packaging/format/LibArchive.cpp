#include "packaging/format/LibArchive.h"
#include "packaging/format/FolderWalk.h"
#include "packaging/format/PackageFormatError.h"
#include "platform/PrivilegeBackend.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <cerrno>

namespace zuno::packaging {

namespace {

constexpr qsizetype kArchiveChunkSize = 256 * 1024;
// The set-user-id and set-group-id bits of a mode.
constexpr unsigned kSetIdBits = 06000;

struct EntryFree {
    void operator()(archive_entry *entry) const { archive_entry_free(entry); }
};
using Entry = std::unique_ptr<archive_entry, EntryFree>;

struct Inode {
    quint64 device;
    quint64 inode;
    bool operator==(const Inode &other) const = default;
};

size_t qHash(const Inode &key, size_t seed = 0)
{
    return qHashMulti(seed, quint64(key.device), quint64(key.inode));
}

QString entryText(const QByteArray &name)
{
    return QString::fromUtf8(name);
}

bool writeFileData(const FolderItem &item, archive *out, ZUNOError *error)
{
    const platform::UniqueDescriptor file = platform::openForReading(item.path, false);
    if (!file.isOpen())
        return formatError(error, PackageFormatFileError, systemErrorText(QFile::decodeName(item.path)));
    QByteArray buffer(kArchiveChunkSize, Qt::Uninitialized);
    qint64 remaining = item.status.size;
    bool ok = true;
    while (ok && remaining > 0) {
        const qint64 got =
            platform::readSome(file.get(), buffer.data(), qMin<qint64>(remaining, buffer.size()));
        if (got <= 0) {
            ok = got == 0
                     ? formatError(error, PackageFormatFileError,
                                   QFile::decodeName(item.path) + QStringLiteral(": file shrank while read"))
                     : formatError(error, PackageFormatFileError,
                                   systemErrorText(QFile::decodeName(item.path)));
            break;
        }
        if (archive_write_data(out, buffer.constData(), size_t(got)) != got)
            ok = formatError(error, PackageFormatFileError, archiveErrorText(out));
        remaining -= got;
    }
    return ok;
}

// The entry's status, every field that archive_entry_copy_stat() sets from the system's record.
void copyItemStatus(archive_entry *entry, const platform::ItemStatus &status)
{
    archive_entry_set_atime(entry, status.accessTime.seconds, long(status.accessTime.nanoseconds));
    archive_entry_set_ctime(entry, status.changeTime.seconds, long(status.changeTime.nanoseconds));
    archive_entry_set_mtime(entry, status.modificationTime.seconds,
                            long(status.modificationTime.nanoseconds));
    archive_entry_set_dev(entry, status.device);
    archive_entry_set_gid(entry, status.group);
    archive_entry_set_uid(entry, status.owner);
    archive_entry_set_ino(entry, la_int64_t(status.inode));
    archive_entry_set_nlink(entry, uint(status.linkCount));
    archive_entry_set_rdev(entry, status.specialDevice);
    archive_entry_set_size(entry, status.size);
    archive_entry_set_mode(entry, status.mode);
}

// The entry for one walked item; a later name of a file already written becomes a link
// to the first one, without data.
bool makeEntry(const FolderItem &item, const QByteArray &name, QHash<Inode, QByteArray> &firstNames,
               Entry &entry, ZUNOError *error)
{
    entry.reset(archive_entry_new());
    copyItemStatus(entry.get(), item.status);
    archive_entry_copy_pathname(entry.get(), name.constData());
    if (item.status.isSymbolicLink()) {
        QByteArray target;
        if (!readLinkTarget(item.path, &target, error))
            return false;
        archive_entry_copy_symlink(entry.get(), target.constData());
    }
    if (!item.status.isRegular() || item.status.linkCount < 2)
        return true;
    const Inode key{item.status.device, item.status.inode};
    const auto first = firstNames.constFind(key);
    if (first == firstNames.constEnd()) {
        firstNames.insert(key, name);
        return true;
    }
    archive_entry_copy_hardlink(entry.get(), first->constData());
    archive_entry_set_size(entry.get(), 0);
    return true;
}

bool copyData(archive *in, archive *out, const QByteArray &name, ZUNOError *error)
{
    for (;;) {
        const void *block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        const int status = archive_read_data_block(in, &block, &size, &offset);
        if (status == ARCHIVE_EOF)
            return true;
        if (status != ARCHIVE_OK)
            return formatError(error, PackageFormatMalformed,
                               entryText(name) + QStringLiteral(": ") + archiveErrorText(in));
        if (archive_write_data_block(out, block, size, offset) != ARCHIVE_OK)
            return formatError(error, PackageFormatFileError,
                               entryText(name) + QStringLiteral(": ") + archiveErrorText(out));
    }
}

// Whether name ("." or "./", also "./.", and "" that the disk writer reads as the folder it is
// put below) stands for the destination itself.
bool namesTheRoot(const QByteArray &name)
{
    for (const QByteArray &component : name.split('/')) {
        if (!component.isEmpty() && component != ".")
            return false;
    }
    return true;
}

// Points the entry's name, and the name a hard link refers to, below destination. Absolute
// names are refused here: with the destination in front every name is absolute, so the
// disk writer cannot tell them apart any more. The destination's own entry may only be a
// folder: its mode and times go to the destination, and anything else in its place (a link
// out, a file, a device) would replace the folder that the caller made or chose.
bool placeEntry(archive_entry *entry, const QByteArray &destination, ZUNOError *error)
{
    const QByteArray name = archive_entry_pathname(entry);
    const char *hardlink = archive_entry_hardlink(entry);
    if (name.startsWith('/') || (hardlink && hardlink[0] == '/'))
        return formatError(error, PackageFormatRefusedEntry,
                           entryText(name) + QStringLiteral(": Path is absolute"));
    if (namesTheRoot(name) && (archive_entry_filetype(entry) != AE_IFDIR || hardlink))
        return formatError(error, PackageFormatRefusedEntry,
                           entryText(name) + QStringLiteral(": not a folder"));
    archive_entry_copy_pathname(entry, pathBelow(destination, name).constData());
    if (hardlink)
        archive_entry_copy_hardlink(entry, pathBelow(destination, hardlink).constData());
    return true;
}

// What root never takes from an archive: device nodes and FIFOs (a device would open the
// machine's disks to whoever may read it), and the set-user-id and set-group-id bits of
// anything but a folder (a program of the archive's choice running with its owner's rights).
bool limitAsRoot(archive_entry *entry, const QByteArray &name, ZUNOError *error)
{
    const auto type = archive_entry_filetype(entry);
    if (type == AE_IFCHR || type == AE_IFBLK || type == AE_IFIFO)
        return formatError(error, PackageFormatRefusedEntry,
                           entryText(name) + QStringLiteral(": device nodes and FIFOs are refused"));
    if (type != AE_IFDIR)
        archive_entry_set_perm(entry, archive_entry_perm(entry) & ~kSetIdBits);
    return true;
}

} // namespace

QString archiveErrorText(archive *a)
{
    const char *text = archive_error_string(a);
    return text ? QString::fromLocal8Bit(text) : QStringLiteral("archive error");
}

namespace {

ArchiveReader newPayloadReader()
{
    ArchiveReader reader(archive_read_new());
    archive_read_support_format_cpio(reader.get());
    archive_read_support_format_tar(reader.get());
    archive_read_support_filter_gzip(reader.get());
    archive_read_support_filter_bzip2(reader.get());
    archive_read_support_filter_xz(reader.get());
    return reader;
}

} // namespace

ArchiveReader openPayloadReader(const QString &path, ZUNOError *error)
{
    ArchiveReader reader = newPayloadReader();
    if (archive_read_open_filename(reader.get(), QFile::encodeName(path).constData(), kArchiveChunkSize) !=
        ARCHIVE_OK) {
        formatError(error, PackageFormatMalformed,
                    path + QStringLiteral(": ") + archiveErrorText(reader.get()));
        return nullptr;
    }
    return reader;
}

ArchiveReader openPayloadReader(const QByteArray &data, const QString &name, ZUNOError *error)
{
    ArchiveReader reader = newPayloadReader();
    if (archive_read_open_memory(reader.get(), data.constData(), size_t(data.size())) != ARCHIVE_OK) {
        formatError(error, PackageFormatMalformed,
                    name + QStringLiteral(": ") + archiveErrorText(reader.get()));
        return nullptr;
    }
    return reader;
}

namespace {

// What libarchive's read callback needs of a stream: the source and a buffer for its bytes.
struct StreamClient {
    const PayloadSource *source;
    QByteArray buffer = QByteArray(kArchiveChunkSize, Qt::Uninitialized);
};

la_ssize_t readStream(archive *a, void *client, const void **block)
{
    auto *stream = static_cast<StreamClient *>(client);
    ZUNOError error;
    const qint64 got = (*stream->source)(stream->buffer.data(), stream->buffer.size(), &error);
    if (got < 0) {
        archive_set_error(a, EIO, "%s", error.localizedDescription().toLocal8Bit().constData());
        return ARCHIVE_FATAL;
    }
    *block = stream->buffer.constData();
    return la_ssize_t(got);
}

int closeStream(archive *, void *client)
{
    delete static_cast<StreamClient *>(client);
    return ARCHIVE_OK;
}

} // namespace

ArchiveReader openPayloadReader(const PayloadSource &source, const QString &name, ZUNOError *error)
{
    ArchiveReader reader = newPayloadReader();
    // libarchive owns the client from here: closeStream frees it, also when the open fails.
    if (archive_read_open(reader.get(), new StreamClient{&source}, nullptr, readStream, closeStream) !=
        ARCHIVE_OK) {
        formatError(error, PackageFormatMalformed,
                    name + QStringLiteral(": ") + archiveErrorText(reader.get()));
        return nullptr;
    }
    return reader;
}

ArchiveWriter newSecureDiskWriter()
{
    int flags = ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                ARCHIVE_EXTRACT_SECURE_SYMLINKS;
    if (platform::runningAsRoot())
        flags |= ARCHIVE_EXTRACT_OWNER;
    ArchiveWriter writer(archive_write_disk_new());
    archive_write_disk_set_options(writer.get(), flags);
    return writer;
}

bool writeFolderEntries(const QString &folder, archive *out,
                        const std::function<QByteArray(const QByteArray &)> &nameFor, ZUNOError *error,
                        const std::function<void(qint64)> &itemWritten)
{
    QHash<Inode, QByteArray> firstNames;
    return walkFolder(
        folder,
        [&](const FolderItem &item) {
            // A socket exists only while its program runs; no archive can carry one.
            if (item.status.isSocket())
                return true;
            const QByteArray name = nameFor(item.relativePath);
            Entry entry;
            if (!makeEntry(item, name, firstNames, entry, error))
                return false;
            if (archive_write_header(out, entry.get()) != ARCHIVE_OK)
                return formatError(error, PackageFormatFileError,
                                   entryText(item.relativePath) + QStringLiteral(": ") +
                                       archiveErrorText(out));
            if (archive_entry_size(entry.get()) > 0 && !writeFileData(item, out, error))
                return false;
            if (archive_write_finish_entry(out) != ARCHIVE_OK)
                return formatError(error, PackageFormatFileError,
                                   entryText(item.relativePath) + QStringLiteral(": ") +
                                       archiveErrorText(out));
            if (itemWritten)
                itemWritten(archive_entry_size(entry.get()));
            return true;
        },
        error);
}

bool extractEntries(archive *in, const QString &archiveName, const QString &destination,
                    const std::function<bool(const QByteArray &)> &wanted, ZUNOError *error,
                    const std::function<void()> &entryDone, quint64 byteLimit)
{
    const QByteArray root = QFile::encodeName(destination);
    ArchiveWriter disk = newSecureDiskWriter();
    const bool asRoot = platform::runningAsRoot();
    quint64 bytes = 0;
    for (;;) {
        archive_entry *entry = nullptr;
        const int status = archive_read_next_header(in, &entry);
        if (status == ARCHIVE_EOF)
            break;
        if (status != ARCHIVE_OK)
            return formatError(error, PackageFormatMalformed,
                               archiveName + QStringLiteral(": ") + archiveErrorText(in));
        const QByteArray name = archive_entry_pathname(entry);
        if (!wanted(name)) {
            if (entryDone)
                entryDone();
            continue;
        }
        if (!placeEntry(entry, root, error) || (asRoot && !limitAsRoot(entry, name, error)))
            return false;
        // Only files take their size on the disk; a folder may state its own.
        const quint64 size = archive_entry_filetype(entry) == AE_IFREG
                                 ? quint64(qMax<la_int64_t>(archive_entry_size(entry), 0))
                                 : 0;
        if (size > byteLimit - bytes)
            return formatError(
                error, PackageFormatRefusedEntry,
                QStringLiteral("%1: the archive's files exceed the %2 bytes that may be written")
                    .arg(entryText(name))
                    .arg(byteLimit));
        bytes += size;
        if (archive_write_header(disk.get(), entry) != ARCHIVE_OK)
            return formatError(error, PackageFormatRefusedEntry,
                               entryText(name) + QStringLiteral(": ") + archiveErrorText(disk.get()));
        // A file whose data fails (a checksum the archive reader checks at its end, damage)
        // is no file of the archive: what was written of it goes.
        if ((archive_entry_size(entry) > 0 && !copyData(in, disk.get(), name, error)) ||
            (archive_write_finish_entry(disk.get()) != ARCHIVE_OK &&
             !formatError(error, PackageFormatFileError,
                          entryText(name) + QStringLiteral(": ") + archiveErrorText(disk.get())))) {
            if (archive_entry_filetype(entry) == AE_IFREG)
                QFile::remove(QFile::decodeName(archive_entry_pathname(entry)));
            return false;
        }
        if (entryDone)
            entryDone();
    }
    // Folders get their modes and times last, once nothing more is written into them.
    if (archive_write_close(disk.get()) != ARCHIVE_OK)
        return formatError(error, PackageFormatFileError,
                           destination + QStringLiteral(": ") + archiveErrorText(disk.get()));
    return true;
}

QByteArray pathBelow(const QByteArray &folder, const QByteArray &name)
{
    // The disk writer restores a folder's own mode and times only when it is named as itself.
    if (namesTheRoot(name))
        return folder;
    return folder + '/' + name;
}

QString preparedFolder(const QString &folder, ZUNOError *error)
{
    const QFileInfo info(folder);
    if (info.isDir())
        return info.canonicalFilePath();
    if (info.exists() || info.isSymLink()) {
        formatError(error, PackageFormatFileError, folder + QStringLiteral(": Not a directory"));
        return QString();
    }
    // Only the parent is made here: the folder itself is left to the disk writer, which
    // gives it the mode and times of the archive's "." entry.
    if (!QDir().mkpath(info.absolutePath())) {
        formatError(error, PackageFormatFileError, folder + QStringLiteral(": Cannot make the folder"));
        return QString();
    }
    return QFileInfo(info.absolutePath()).canonicalFilePath() + QLatin1Char('/') + info.fileName();
}

} // namespace zuno::packaging
