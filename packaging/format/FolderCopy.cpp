/*
 * Copies a folder, file or link by streaming its entries straight into libarchive's disk writer,
 * with no archive in between. FolderCopy::copy() settles the destination and builds a function
 * that turns each walked path into the path to write; writeThrough() runs the walk and closes the
 * writer.
 */
#include "packaging/format/FolderCopy.h"
#include "packaging/format/FolderWalk.h"
#include "packaging/format/LibArchive.h"
#include "packaging/format/PackageFormatError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace zuno::packaging {

namespace {

// nameFor gets the path relative to source and returns the full path on disk. The close is part of
// the copy and its result has to be checked, as work put off until then can still fail.
bool writeThrough(const QString &source, archive *disk,
                  const std::function<QByteArray(const QByteArray &)> &nameFor, ZUNOError *error)
{
    if (!writeFolderEntries(source, disk, nameFor, error))
        return false;
    // Folders get their modes and times last, once nothing more is written into them.
    if (archive_write_close(disk) != ARCHIVE_OK)
        return formatError(error, PackageFormatFileError, archiveErrorText(disk));
    return true;
}

} // namespace

bool FolderCopy::copy(const QString &source, const QString &destination, ZUNOError *error)
{
    const QFileInfo from(source);
    // exists() follows links and is false for a link whose target is gone; the second test lets
    // such a link be copied as a link.
    if (!from.exists() && !from.isSymLink())
        return formatError(error, PackageFormatFileError,
                           source + QStringLiteral(": No such file or directory"));
    ArchiveWriter disk = newSecureDiskWriter();
    // A link to a folder does not count as a folder here: it goes on to the single-item branch
    // below.
    if (from.isDir() && !from.isSymLink()) {
        const QString folder = preparedFolder(destination, error);
        if (folder.isNull())
            return false;
        // A copy into its own source would walk what it has just written.
        if (isWithinFolder(folder, source))
            return formatError(error, PackageFormatUsageError,
                               destination + QStringLiteral(": Cannot copy a folder into itself"));
        const QByteArray root = QFile::encodeName(folder);
        return writeThrough(
                   source, disk.get(), [&](const QByteArray &relative) { return pathBelow(root, relative); },
                   error) &&
               QDir().mkpath(folder);
    }
    // Copying "/s/a.txt" to "/d" gives "/d/a.txt" when "/d" is an existing folder, otherwise a
    // file named "/d".
    const QFileInfo target(QFileInfo(destination).isDir() ? QDir(destination).filePath(from.fileName())
                                                          : destination);
    const QString folder = preparedFolder(target.absolutePath(), error);
    if (folder.isNull())
        return false;
    // Only the parent folder was prepared; the item's own name is joined on afterwards. The
    // function below gives this one name whatever path it is handed, which suits a source that is
    // a single item.
    const QByteArray name = QFile::encodeName(folder + QLatin1Char('/') + target.fileName());
    return writeThrough(
        source, disk.get(), [&](const QByteArray &) { return name; }, error);
}

} // namespace zuno::packaging
