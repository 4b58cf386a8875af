#pragma once
// Opens a regular file for reading through one descriptor, never following a link, and says
// what fstat tells of that same file: the checks of owner and mode and the content read
// afterwards belong to one file.

#include "platform/LowLevelIO.h"

#include <QString>
#include <sys/stat.h>

namespace zuno::platform {

enum class RegularFileOpen { Opened, Missing, NotRegular, Failed };

// Opens without waiting: a FIFO in the file's place is never waited on for a writer.
// NotRegular, with the reason in *why, for a link or another kind of item; Failed, with the
// reason in *why and errno set, for an open that fails.
RegularFileOpen openRegularFile(const QString &path, UniqueDescriptor *fd, struct stat *st, QString *why);

// Reads exactly size bytes from the start of fd into buffer; false when fewer come.
bool readExactly(int fd, qint64 size, char *buffer);

} // namespace zuno::platform
