#pragma once
// What a process may take from the environment it was started with. A process that runs
// elevated (set-uid or set-gid, or with root as its effective user while its real user is
// another one) takes nothing from it that could change which files it uses or which code
// its children run.

#include <QString>
#include <QStringList>

namespace zuno::platform {

// True for a set-uid or set-gid program (the kernel's secure mode) and for a process whose
// effective user is root while its real user is another one.
bool runningElevated();

// The value of an environment variable; a null string when it is unset or empty, and always
// when this process runs elevated.
QString trustedEnvironmentValue(const char *name);

// The home folder that "~" stands for: $HOME, or for an elevated process the real user's home
// folder from the user database.
QString homeFolder();

// The environment for a child that must not inherit what its caller chose, as NAME=value
// entries: this process's environment without ZUNO_*, LD_*, the variables that point the C
// library, the shells or Qt at other files (locale, temporary, resolver, plug-in folders),
// and with a fixed PATH.
QStringList cleanEnvironment();

} // namespace zuno::platform
