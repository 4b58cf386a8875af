#pragma once
// What the file system records about an item, and the folder listing, link reading and opening
// that walks of a folder need beside it. Paths are the file system's own bytes, so that a name
// that is no valid text is kept as it is. Each call fails with errno set, for the caller's own
// message.

#include "platform/LowLevelIO.h"

#include <QByteArray>
#include <QList>
#include <optional>

namespace zuno::platform {

// A time as the file system keeps it.
struct FileTime {
    qint64 seconds = 0; // since 1 January 1970
    qint64 nanoseconds = 0;
};

struct ItemStatus {
    // The kind of item in mode, in the traditional encoding that archive formats store.
    enum Type : quint32 {
        TypeMask = 0170000,
        Socket = 0140000,
        SymbolicLink = 0120000,
        Regular = 0100000,
        BlockDevice = 0060000,
        Directory = 0040000,
        CharacterDevice = 0020000,
        Fifo = 0010000,
    };

    quint32 mode = 0; // the type (Type) and the 12 permission bits
    quint32 owner = 0;
    quint32 group = 0;
    qint64 size = 0;
    quint64 linkCount = 0;
    quint64 device = 0; // of the file system that holds the item
    quint64 inode = 0;
    quint64 specialDevice = 0; // the device that a device file stands for
    FileTime accessTime;
    FileTime modificationTime;
    FileTime changeTime; // of the status itself

    bool is(Type type) const { return (mode & TypeMask) == type; }
    bool isRegular() const { return is(Regular); }
    bool isDirectory() const { return is(Directory); }
    bool isSymbolicLink() const { return is(SymbolicLink); }
    bool isSocket() const { return is(Socket); }
    bool isCharacterDevice() const { return is(CharacterDevice); }
    bool isBlockDevice() const { return is(BlockDevice); }
};

// The status of the item at path itself: a symbolic link there is described, not followed.
std::optional<ItemStatus> itemStatus(const QByteArray &path);
// The status of what path leads to, through symbolic links.
std::optional<ItemStatus> itemStatusThroughLinks(const QByteArray &path);

// The names in the folder at path, without "." and "..", in the order the file system gives
// them; nothing when it cannot be opened.
std::optional<QList<QByteArray>> folderEntryNames(const QByteArray &path);

// The target of the symbolic link at path, as it is stored (up to 4096 bytes).
std::optional<QByteArray> linkTarget(const QByteArray &path);

// Opens the file at path for reading. With followLink false a symbolic link at path is not
// followed: opening it fails.
UniqueDescriptor openForReading(const QByteArray &path, bool followLink = true);

} // namespace zuno::platform
