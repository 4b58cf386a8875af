#pragma once
// Small file-descriptor and folder operations that several layers need.

#include <QByteArray>
#include <QString>

namespace zuno::platform {

// Closes fd when it is open and marks it closed (-1).
void closeDescriptor(int &fd);

// Writes all of data to fd, going on after interruptions; never raises SIGPIPE on a
// socket whose peer is gone. false with errno set when a write fails.
bool writeFully(int fd, const QByteArray &data);

// Makes a new folder "<parent>/<prefix>XXXXXX" with an unpredictable name that only the
// caller can enter (mode 0700); its path, or a null string with errno set.
QString makePrivateFolder(const QString &parent, const QString &prefix);

// Removes a file and then its folder, when that folder is empty by then.
void removeFileAndFolder(const QString &filePath);

} // namespace zuno::platform
