#pragma once
// The file operations under the run and temporary folders. None follows a link at the
// path it is given: a link there is looked at, changed or removed as the link itself.

#include <QString>
#include <QVariantMap>

namespace zuno::support::FolderItems {

struct ItemInfo {
    bool exists = false;
    bool isDirectory = false; // a real directory, not a link to one
    uint owner = 0;
    uint group = 0;
    uint permissions = 0; // the mode's permission bits, 07777
};

ItemInfo inspect(const QString &path);
// Removes the item and, for a directory, everything in it on its own file system.
void removeItem(const QString &path);
// Makes the directory and its missing parents, each with the attributes of a PERMISSIONS
// dictionary (the system's admin group id stands for the host's group).
void createDirectories(const QString &path, const QVariantMap &attributes);
// Gives a directory the attributes of a PERMISSIONS dictionary; nothing for anything else.
void setDirectoryAttributes(const QString &path, const QVariantMap &attributes);

} // namespace zuno::support::FolderItems
