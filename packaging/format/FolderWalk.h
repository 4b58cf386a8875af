#pragma once
// The fixed walk of a folder that payloads, bills of materials and copies share: the
// folder itself first, then depth first, a folder before its contents, the names of each
// level in byte order. Links are reported as links, never followed.

#include "platform/ItemStatus.h"
#include "platform/ZUNOError.h"

#include <QByteArray>
#include <QString>
#include <functional>

namespace zuno::packaging {

struct FolderItem {
    QByteArray relativePath;     // "." for the folder itself, "./a/b" below it
    QByteArray path;             // the item on disk
    QByteArray name;             // the last component ("." for the folder itself)
    platform::ItemStatus status; // of the item itself, not of what a link leads to
};

// Calls visit for each item; visit answers false to stop the walk (the walk then answers
// false and leaves the error to visit). An item that cannot be read or listed ends the
// walk with an error naming it.
bool walkFolder(const QString &folder, const std::function<bool(const FolderItem &item)> &visit,
                ZUNOError *error = nullptr);

// true when resolvedPath (free of links and "..") is folder itself or lies below it.
bool isWithinFolder(const QString &resolvedPath, const QString &folder);

// The target of the symbolic link at path; false with the error when it cannot be read.
bool readLinkTarget(const QByteArray &path, QByteArray *target, ZUNOError *error = nullptr);

} // namespace zuno::packaging
