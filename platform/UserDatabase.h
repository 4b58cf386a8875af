#pragma once
// Names from the system's user database.

#include <QString>

namespace zuno::platform {

// The login name of uid; a null string when the database has no entry for it.
QString userNameForUid(uint uid);

// The login name of the process's real user.
QString currentUserName();

// The home folder of uid; a null string when the database has no entry for it.
QString homeFolderForUid(uint uid);

} // namespace zuno::platform
