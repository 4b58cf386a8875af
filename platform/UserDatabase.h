#pragma once
// Names from the system's user database.

#include <QString>

namespace zuno::platform {

// The login name of uid; a null string when the database has no entry for it.
QString userNameForUid(uint uid);

// The name of group gid; a null string when the database has no entry for it.
QString groupNameForGid(uint gid);

// The login name of the process's real user.
QString currentUserName();

} // namespace zuno::platform
