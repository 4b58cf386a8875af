#pragma once
// The running process's own ids: its process id and its users, and the boot it runs in.

#include <QByteArray>

namespace zuno::platform {

// The boot this process runs in: a text the system makes anew at each boot, so that what is
// counted since boot (a process's start time) is told from the same count of an earlier boot.
// Empty when the system does not say.
QByteArray bootIdentifier();

// This process's id. Asked of the system once, since every line of a log shows it; a child
// forked from this process asks again.
qint64 currentProcessId();

// The user ids of this process: the real one (who started it) and the effective one (whose
// rights it has).
uint realUserId();
uint effectiveUserId();

// Sets this process's user as setuid(2) does: for root the real, effective and saved ids all
// become uid, for anyone else the effective id alone. False when that is refused.
bool setUserId(uint uid);
// Sets this process's group as setgid(2) does. False when that is refused.
bool setGroupId(uint gid);
// Sets the real user id alone, as setreuid(uid, -1) does. False when that is refused.
bool setRealUserId(uint uid);

} // namespace zuno::platform
