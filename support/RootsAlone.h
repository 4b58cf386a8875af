#pragma once
// Whether an item can have been changed by root alone: the check that comes before code that
// root or every user will run is taken from a file (helper jobs, native plug-in bundles).
// An item is root's alone when it is itself (never a link's target) of the expected type,
// belongs to root and can be written by nobody else; a folder that anyone may write is
// accepted when it is sticky (/tmp), since nobody can then replace another's entries.

#include <QString>
#include <optional>

namespace zuno::support::RootsAlone {

// A user who may own, besides root, the items at and below a folder of their own (their home
// folder), for code that runs only in that user's processes.
struct UserFolder {
    uint uid = 0;
    QString folder;
};

// Why the item at path is not root's alone (or, inside user's folder, the user's): a text
// naming the item and the reason; a null string when it is.
QString whyNotRootsAlone(const QString &path, const QString &type,
                         const std::optional<UserFolder> &user = {});
// The same for the item and every folder above it up to "/", the first one that fails.
QString whyNotRootsAloneUpToTheTop(const QString &path, const QString &type,
                                   const std::optional<UserFolder> &user = {});

bool isRootsAlone(const QString &path, const QString &type);
// The folder and every folder above it up to "/".
bool isRootsAloneUpToTheTop(const QString &folder);

} // namespace zuno::support::RootsAlone
