#pragma once
// The file that a libarchive writer makes, written whole through the platform's OutputFile (a
// replacement of its path, mode 0644): the path keeps what it held until the archive is whole
// on the disk, and an archive cut short leaves nothing. Internal to the package format library.

#include "platform/OutputFile.h"
#include "platform/ZUNOError.h"

#include <QString>
#include <archive.h>

namespace zuno::packaging {

class ArchiveFileOutput {
public:
    // Opens the file for path and writer on it; false with a file error naming path. The object
    // must outlive writer's last write (archive_write_close).
    bool open(archive *writer, const QString &path, ZUNOError *error = nullptr);
    // After a successful archive_write_close: the file takes its path; false with a file error
    // naming path, and nothing is left then.
    bool close(ZUNOError *error = nullptr);
    // The file error of a libarchive call on writer that failed: what the file answered when a
    // write of it failed (naming the file, with the reason), else libarchive's message naming
    // the file; false.
    bool failed(archive *writer, ZUNOError *error) const;

private:
    static la_ssize_t write(archive *writer, void *self, const void *buffer, size_t length);

    platform::OutputFile m_file;
    ZUNOError m_failure;
};

} // namespace zuno::packaging
