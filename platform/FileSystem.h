#pragma once
// Items of the file system: their attribute dictionaries under the system's attribute keys,
// listing, creation, removal, moves, patterns, temporary files and the ditto-style copy.
// Every failure is a POSIX error (domain "NSPOSIXErrorDomain", code errno) whose message
// names the path and the reason.

#include "platform/LowLevelIO.h"
#include "platform/ZUNOError.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

namespace zuno::platform {

inline const QString NSPOSIXErrorDomain = QStringLiteral("NSPOSIXErrorDomain");

// Keys of an attribute dictionary.
inline const QString NSFileType = QStringLiteral("NSFileType");
inline const QString NSFileSize = QStringLiteral("NSFileSize");
inline const QString NSFileModificationDate = QStringLiteral("NSFileModificationDate");
inline const QString NSFileCreationDate = QStringLiteral("NSFileCreationDate");
inline const QString NSFilePosixPermissions = QStringLiteral("NSFilePosixPermissions");
inline const QString NSFileOwnerAccountName = QStringLiteral("NSFileOwnerAccountName");
inline const QString NSFileGroupOwnerAccountName = QStringLiteral("NSFileGroupOwnerAccountName");
inline const QString NSFileOwnerAccountID = QStringLiteral("NSFileOwnerAccountID");
inline const QString NSFileGroupOwnerAccountID = QStringLiteral("NSFileGroupOwnerAccountID");
inline const QString NSFileReferenceCount = QStringLiteral("NSFileReferenceCount");
inline const QString NSFileSystemNumber = QStringLiteral("NSFileSystemNumber");
inline const QString NSFileSystemFileNumber = QStringLiteral("NSFileSystemFileNumber");

// Values of NSFileType.
inline const QString NSFileTypeRegular = QStringLiteral("NSFileTypeRegular");
inline const QString NSFileTypeDirectory = QStringLiteral("NSFileTypeDirectory");
inline const QString NSFileTypeSymbolicLink = QStringLiteral("NSFileTypeSymbolicLink");
inline const QString NSFileTypeCharacterSpecial = QStringLiteral("NSFileTypeCharacterSpecial");
inline const QString NSFileTypeBlockSpecial = QStringLiteral("NSFileTypeBlockSpecial");
inline const QString NSFileTypeSocket = QStringLiteral("NSFileTypeSocket");
inline const QString NSFileTypeUnknown = QStringLiteral("NSFileTypeUnknown");

// The error for errno value code about path: "<path>: <reason>", or the reason alone when
// path is empty.
ZUNOError posixError(int code, const QString &path = QString());

// The item's own attributes (a final symbolic link is not followed): type, size,
// permissions (the low 12 mode bits), owner and group by name and id, modification date,
// creation date where the file system keeps one, link count, device and inode numbers.
// An empty dictionary on failure.
QVariantMap attributesOfItem(const QString &path, ZUNOError *error = nullptr);

// The item's own type (a final symbolic link is not followed), one of the NSFileType values,
// by one lstat: for callers that ask only the kind, such as a listing of thousands of entries.
// A null string when nothing can be read at the path.
QString typeOfItem(const QString &path);

// Applies what can be set of attributes to the item itself, never through a final symbolic
// link: owner and group (by name, else by id; the system's names "System", "wheel" and
// "admin" stand for the host's), permissions (not on a symbolic link, whose mode Linux
// ignores) and modification date. Other keys are ignored. Stops at the first failure.
bool setAttributesOfItem(const QVariantMap &attributes, const QString &path, ZUNOError *error = nullptr);

// Applies owner, group and permissions of attributes (as setAttributesOfItem reads them)
// through one descriptor of the regular file at path, opened without following a link, so
// that they reach that file even when another item takes its name meanwhile.
bool setAttributesOfRegularFile(const QVariantMap &attributes, const QString &path,
                                ZUNOError *error = nullptr);

// The names in a folder, hidden ones included, in the order the file system gives them.
std::optional<QStringList> contentsOfDirectory(const QString &path, ZUNOError *error = nullptr);

// Every path below a folder relative to it, folders and files alike; linked folders are
// listed but not entered. Fails when path is no folder or cannot be read.
std::optional<QStringList> subpathsOfDirectory(const QString &path, ZUNOError *error = nullptr);

// Writes data to path atomically (the mode of a file replaced is kept, else 0644), then
// applies attributes when there are any.
bool createFile(const QString &path, const QByteArray &data, const QVariantMap &attributes,
                ZUNOError *error = nullptr);

// Makes the folder and any missing parents; attributes go to every folder made. A folder
// that exists already is success.
bool createDirectory(const QString &path, const QVariantMap &attributes, ZUNOError *error = nullptr);

// Removes the item, a folder with everything in it; symbolic links are removed, never
// followed.
bool removeItem(const QString &path, ZUNOError *error = nullptr);

// Renames from to to; fails when something exists at to. Across file systems the item is
// copied (as copyItemTree does) and the original removed.
bool moveItem(const QString &from, const QString &to, ZUNOError *error = nullptr);

// The paths that the shell-style pattern matches, sorted; a path without wildcard
// characters gives itself when it exists. Nothing matched gives an empty list.
QStringList globPaths(const QString &pattern);

// Whether the text holds a character that patterns treat specially ("*", "?" or "[").
bool hasGlobCharacter(const QString &text);

// Creates a new file at path, open for writing, with exactly mode (the umask does not narrow
// it): never over an item that is there and never through a symbolic link, so nobody can have
// made or linked it in its place. Unopened on failure, with the error.
UniqueDescriptor createNewFile(const QString &path, int mode, ZUNOError *error = nullptr);

// At most limit bytes from the start of the regular file at path, opened without following a
// symbolic link and without waiting: a FIFO, device or socket that another process put there
// is refused (EINVAL) rather than read, so a reader never hangs on it. Nothing, with the
// error, on failure.
std::optional<QByteArray> readRegularFile(const QString &path, qint64 limit, ZUNOError *error = nullptr);

// Makes a new empty file "<parent>/<prefix>XXXXXX" with an unpredictable name and mode
// 0600; its path, or a null string with errno set.
QString makeTemporaryFile(const QString &parent, const QString &prefix);

// The system's ditto copy: a folder source copies its contents into destination, which is
// made (with its parents) when missing and merged into when present; a file or link source
// is copied into destination when that is an existing folder, else to destination itself.
// Permissions, modification and access times and symbolic links are kept, and owners too
// when running as root. An item in the way of a copied file or link is replaced; the copy
// stops at the first failure.
bool copyItemTree(const QString &source, const QString &destination, ZUNOError *error = nullptr);

} // namespace zuno::platform
