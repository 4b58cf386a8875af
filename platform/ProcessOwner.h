#pragma once
// Who owns a running process.

#include <QString>

namespace zuno::platform {

// The user name of the process's effective user, in full (never shortened); the user id as
// text when the user database has no name for it; null when no process has that id.
QString processOwnerName(qint64 pid);

} // namespace zuno::platform
