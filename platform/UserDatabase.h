#pragma once
// Names from the system's user database.

#include <QString>
#include <optional>

namespace zuno::platform {

// The login name of uid; a null string when the database has no entry for it.
QString userNameForUid(uint uid);

// The login name of the user this process acts for (startingUserId(), ProcessRights.h): its real
// user, or a set-uid start's own user even after it took root as its real user.
QString currentUserName();

// The user id of a login name; nothing when the database has no such user.
std::optional<uint> uidForUserName(const QString &name);

// The host's user for an owner name of the system: "System" is root, other names stay.
QString hostUserName(const QString &systemUserName);

// The home folder of uid; a null string when the database has no entry for it.
QString homeFolderForUid(uint uid);

} // namespace zuno::platform
