#pragma once
// The system log: lines for an administrator rather than the user ("Bundle Path: ..."),
// written to the system's logging daemon and, as a console program shows them, to standard
// error. Callable from any thread.

#include <QString>

namespace zuno::platform {

void systemLog(const QString &message);

} // namespace zuno::platform
