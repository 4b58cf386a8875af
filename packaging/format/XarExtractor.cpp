/*
 * Unpacks an archive in two passes over the same path: XarReader checks the TOC digest and the
 * wanted entries, then libarchive opens the file again and extractEntries() writes. The wanted
 * filter is asked in both passes, first with XarReader's path and then with libarchive's entry
 * name, so its answers must agree.
 */
#include "packaging/format/XarExtractor.h"
#include "packaging/format/LibArchive.h"
#include "packaging/format/PackageFormatError.h"
#include "packaging/format/XarReader.h"
#include "platform/Utf8Locale.h"

#include <QFile>
#include <QFileInfo>

namespace zuno::packaging {

bool XarExtractor::extract(const QString &archivePath, const QString &destination,
                           const std::function<bool(const QString &path)> &wanted, ZUNOError *error)
{
    // libarchive converts names through the current locale, so this stays in scope until
    // extractEntries() returns.
    const platform::ScopedUtf8Locale utf8Names;
    XarReader reader;
    if (!reader.open(archivePath, error) || !reader.verifyTocDigest(error))
        return false;
    // Every entry to be written is checked against its checksums first, so that a damaged
    // one ends the run before anything is written.
    for (const XarEntry *entry : reader.allEntries()) {
        if (wanted(entry->path) && !reader.verifyEntry(*entry, error))
            return false;
    }
    // Resolves links in the destination itself; the result is empty when the folder does not
    // exist.
    const QString root = QFileInfo(destination).canonicalFilePath();
    if (root.isEmpty())
        return formatError(error, PackageFormatFileError,
                           destination + QStringLiteral(": No such file or directory"));
    ArchiveReader archive(archive_read_new());
    archive_read_support_format_xar(archive.get());
    if (archive_read_open_filename(archive.get(), QFile::encodeName(archivePath).constData(), 256 * 1024) !=
        ARCHIVE_OK)
        return formatError(error, PackageFormatMalformed,
                           archivePath + QStringLiteral(": ") + archiveErrorText(archive.get()));
    return extractEntries(
        archive.get(), archivePath, root,
        [&](const QByteArray &name) { return wanted(QString::fromUtf8(name)); }, error);
}

} // namespace zuno::packaging
