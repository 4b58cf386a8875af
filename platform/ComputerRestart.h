#pragma once
// Restarting the whole computer, as a user asks it when installed items need a restart: the
// system decides whether this user may (and may ask for a password first).

#include <QString>

namespace zuno::platform {

// Asks the system to restart the computer, allowing it to ask the user to authenticate.
// Empty on success (the restart is under way), else the system's reason for refusing.
QString requestComputerRestart();

} // namespace zuno::platform
