/*
 * Moves folders into and out of payload archives by means of libarchive. Writing sets up format
 * and filter, opens the output, streams the folder's entries through the writer and closes writer
 * and output in that order. The three ways to extract differ only in where the reader gets its
 * bytes; all end in extractAll(). Each public call sets a UTF-8 locale before it touches
 * libarchive and keeps it until its reader or writer is gone.
 */
#include "packaging/format/CpioPayload.h"
#include "packaging/format/ArchiveFileOutput.h"
#include "packaging/format/FolderWalk.h"
#include "packaging/format/LibArchive.h"
#include "packaging/format/PackageFormatError.h"
#include "platform/Utf8Locale.h"

#include <QDir>
#include <QFileInfo>

namespace zuno::packaging {

bool CpioPayload::write(const QString &folder, const QString &payloadPath, bool compressed, ZUNOError *error)
{
    // libarchive converts names by way of the current locale. Declared first, this object is
    // destroyed last, so the locale also covers what the writer does as it goes.
    const platform::ScopedUtf8Locale utf8Names;
    if (!QFileInfo(folder).isDir())
        return formatError(error, PackageFormatFileError, folder + QStringLiteral(": Not a directory"));
    // An archive written into the folder it archives would be read while it grows.
    if (isWithinFolder(QFileInfo(QFileInfo(payloadPath).absolutePath()).canonicalFilePath(), folder))
        return formatError(error, PackageFormatUsageError,
                           payloadPath +
                               QStringLiteral(": Cannot write an archive inside the folder it archives"));
    // The writer's last writes go to the output as the writer goes: the output outlives it.
    ArchiveFileOutput output;
    ArchiveWriter writer(archive_write_new());
    // Format and filters have to be chosen before the archive is opened, as opening sets up the
    // chain of filters.
    archive_write_set_format_cpio_odc(writer.get());
    if (compressed) {
        archive_write_add_filter_gzip(writer.get());
        archive_write_set_filter_option(writer.get(), "gzip", "compression-level", "6");
    }
    if (!output.open(writer.get(), payloadPath, error) ||
        !writeFolderEntries(
            folder, writer.get(), [](const QByteArray &relativePath) { return relativePath; }, error))
        return false;
    // Closing writes the archive's trailer and flushes what gzip still holds, so a full disk may
    // show up only here. It must succeed before output.close() puts the new file in place.
    if (archive_write_close(writer.get()) != ARCHIVE_OK)
        return output.failed(writer.get(), error);
    return output.close(error);
}

// An empty list stands for an archive without entries as well as for a failure; only the error
// tells them apart.
QStringList CpioPayload::list(const QString &payloadPath, ZUNOError *error)
{
    const platform::ScopedUtf8Locale utf8Names;
    ArchiveReader reader = openPayloadReader(payloadPath, error);
    if (!reader)
        return {};
    QStringList names;
    archive_entry *entry = nullptr;
    int status = ARCHIVE_OK;
    while ((status = archive_read_next_header(reader.get(), &entry)) == ARCHIVE_OK)
        names << QString::fromUtf8(archive_entry_pathname(entry));
    // The loop stops at the first status other than ARCHIVE_OK, a mere warning included. Anything
    // but the end of the archive is an error, and the names gathered so far are dropped.
    if (status != ARCHIVE_EOF) {
        formatError(error, PackageFormatMalformed,
                    payloadPath + QStringLiteral(": ") + archiveErrorText(reader.get()));
        return {};
    }
    return names;
}

namespace {

// An archive without entries still leaves the destination made.
bool extractAll(archive *reader, const QString &name, const QString &destination, ZUNOError *error,
                quint64 byteLimit = std::numeric_limits<quint64>::max())
{
    // The root comes back null when the folder cannot be prepared, with the error already set. The
    // filter below takes every entry, and the default byteLimit is the largest quint64, in effect
    // no limit.
    const QString root = preparedFolder(destination, error);
    if (root.isNull() ||
        !extractEntries(
            reader, name, root, [](const QByteArray &) { return true; }, error, {}, byteLimit))
        return false;
    if (!QDir().mkpath(root))
        return formatError(error, PackageFormatFileError, root + QStringLiteral(": Cannot make the folder"));
    return true;
}

} // namespace

bool CpioPayload::extract(const QString &payloadPath, const QString &destination, ZUNOError *error)
{
    const platform::ScopedUtf8Locale utf8Names;
    ArchiveReader reader = openPayloadReader(payloadPath, error);
    // A null reader has already set the error, so extractAll() is skipped and false goes back.
    return reader && extractAll(reader.get(), payloadPath, destination, error);
}

bool CpioPayload::extractData(const QByteArray &payload, const QString &name, const QString &destination,
                              ZUNOError *error)
{
    const platform::ScopedUtf8Locale utf8Names;
    ArchiveReader reader = openPayloadReader(payload, name, error);
    return reader && extractAll(reader.get(), name, destination, error);
}

// byteLimit bounds the data written, not the bytes read from source: a small compressed payload
// can unpack to far more than its own size.
bool CpioPayload::extractStream(const PayloadSource &source, const QString &name, const QString &destination,
                                quint64 byteLimit, ZUNOError *error)
{
    const platform::ScopedUtf8Locale utf8Names;
    ArchiveReader reader = openPayloadReader(source, name, error);
    return reader && extractAll(reader.get(), name, destination, error, byteLimit);
}

} // namespace zuno::packaging
