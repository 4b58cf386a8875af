#pragma once
// What a process may take from the environment it was started with. A process that runs
// elevated (set-uid or set-gid, or with root as its effective user while its real user is
// another one) takes nothing from it that could change which files it uses or which code
// its children run.

#include <QString>
#include <QStringList>

namespace zuno::platform {

// The search path of an elevated process's children, and of a set-uid program's own start.
inline constexpr char kFixedSearchPath[] = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";

// True for a set-uid or set-gid program (the kernel's secure mode) and for a process whose
// effective user is root while its real user is another one.
bool runningElevated();

// The value of an environment variable; a null string when it is unset or empty, and always
// when this process runs elevated.
QString trustedEnvironmentValue(const char *name);

// The value of an environment variable as this process was given it, also when it runs
// elevated: for the variables that choose no file and no code of an elevated process's (a
// display, the web engine's sandbox). A null string when it is unset, ""
// when it is set empty. docs/ENVIRONMENT.md says which variable is read which way.
QString environmentValue(const char *name);

// This process's environment as it was given, as NAME=value entries sorted by name (one per
// name), for a child that is to get its parent's environment with changes of its own.
QStringList currentEnvironment();

// The user (and group) this process acts for: in the kernel's secure mode (a set-uid or set-gid
// start) the real user and group who started it, as they were when it started (a set-uid root
// program that takes root as its user with setuid(0) makes root its real user too); in any other
// process the real user and group as they are now.
uint startingUserId();
uint startingGroupId();

// The home folder that "~" stands for: $HOME, or for an elevated process the home folder of the
// user it acts for (startingUserId()) from the user database.
QString homeFolder();

// While it lives, the calling thread makes, opens and renames files as the user it acts for
// (startingUserId(), startingGroupId()) when this process runs elevated with root's rights and
// path lies in that user's home folder: what it makes there is
// the user's own and it reaches nothing there that the user could not (a home folder that is
// missing stays missing). Anywhere else, and in a process that is not elevated, it changes
// nothing. Other threads are not affected.
class UserFileAccess {
public:
    explicit UserFileAccess(const QString &path);
    ~UserFileAccess();
    UserFileAccess(const UserFileAccess &) = delete;
    UserFileAccess &operator=(const UserFileAccess &) = delete;

private:
    int m_previousUser = -1;
    int m_previousGroup = -1;
};

// The contents of the regular file at path (at most maxBytes), read with the rights of the user
// it acts for when this process runs elevated, as that user could read it: a file the user chose for an
// elevated process (a display's cookie). A link at path, a named pipe or a device is refused;
// null when it cannot be read.
QByteArray readFileAsUser(const QString &path, qint64 maxBytes);

// The environment for a child that must not inherit what its caller chose, as NAME=value
// entries: this process's environment without ZUNO_*, LD_*, the variables that point the C
// library, the shells or Qt at other files (locale, temporary, resolver, plug-in folders),
// and with a fixed PATH.
QStringList cleanEnvironment();

} // namespace zuno::platform
