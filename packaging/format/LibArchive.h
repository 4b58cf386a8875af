#pragma once
// The steps that payloads, copies and extraction share over libarchive: owning handles,
// feeding a folder's walk into a writer, and writing an archive's entries to disk without
// ever leaving the destination. Internal to the package format library.

#include "packaging/format/PayloadSource.h"
#include "platform/ZUNOError.h"

#include <QByteArray>
#include <QString>
#include <archive.h>
#include <archive_entry.h>
#include <functional>
#include <limits>
#include <memory>

namespace zuno::packaging {

struct ArchiveReadFree {
    void operator()(archive *a) const { archive_read_free(a); }
};
struct ArchiveWriteFree {
    void operator()(archive *a) const { archive_write_free(a); }
};
using ArchiveReader = std::unique_ptr<archive, ArchiveReadFree>;
using ArchiveWriter = std::unique_ptr<archive, ArchiveWriteFree>;

// libarchive's message for the last failure of a.
QString archiveErrorText(archive *a);

// A reader of cpio (odc, newc) and pax/tar archives, plain or compressed with gzip, bzip2
// or xz, opened on the file at path.
ArchiveReader openPayloadReader(const QString &path, ZUNOError *error = nullptr);
// The same over data in memory, which must outlive the reader; name names it in errors.
ArchiveReader openPayloadReader(const QByteArray &data, const QString &name, ZUNOError *error = nullptr);

// The same over a stream that source gives, read as it is needed; source must outlive the
// reader.
ArchiveReader openPayloadReader(const PayloadSource &source, const QString &name, ZUNOError *error = nullptr);

// A disk writer that keeps modes and times (and owners when the process is root) and
// refuses ".." components and writing through symbolic links.
ArchiveWriter newSecureDiskWriter();

// Writes folder's items in walk order through out, each named nameFor(relative path).
// A file with several links is stored once; its other names become links to the first.
// itemWritten, when given, hears the size of the data stored for each item once it is written.
bool writeFolderEntries(const QString &folder, archive *out,
                        const std::function<QByteArray(const QByteArray &relativePath)> &nameFor,
                        ZUNOError *error = nullptr,
                        const std::function<void(qint64 bytes)> &itemWritten = {});

// Writes the entries of in that wanted accepts (by their name in the archive) below the
// existing folder destination through a secure disk writer. The first entry refused (an
// absolute name, a ".." component, a path through a link) ends the run with an error
// that names it; archiveName names the archive in other errors. entryDone, when given, is
// called after each entry read (written or passed over).
// The entry that would take the files' data beyond byteLimit bytes ends the run before any of
// it is written.
// A "." entry that is no folder is refused: it would replace the destination.
// A file whose data fails is removed.
// As root, device nodes and FIFOs are refused, and files lose their set-user-id and
// set-group-id bits.
bool extractEntries(archive *in, const QString &archiveName, const QString &destination,
                    const std::function<bool(const QByteArray &name)> &wanted, ZUNOError *error = nullptr,
                    const std::function<void()> &entryDone = {},
                    quint64 byteLimit = std::numeric_limits<quint64>::max());

// name below folder: folder itself for ".", else folder + "/" + name.
QByteArray pathBelow(const QByteArray &folder, const QByteArray &name);

// The canonical path of folder; for a folder yet to be made, its made parent's canonical
// path and its name. Null on failure.
QString preparedFolder(const QString &folder, ZUNOError *error = nullptr);

} // namespace zuno::packaging
