#pragma once
// Starts an application's executable as root and waits until the process that asked for it
// has ended.

#include <QString>
#include <QtGlobal>

namespace zuno::support {

class ZUNOAuthorization;

class ZUNOPrivilegedAppRelauncher {
public:
    // Starts the executable at path (absolute, without "=") as root through authorization,
    // with standard input and output on /dev/null and the caller's display variables
    // (DISPLAY, XAUTHORITY, WAYLAND_DISPLAY made absolute), then waits without a time limit
    // for the process parentPID, held from before the start, to end. false when the start
    // failed; the wait is not made then.
    static bool relaunchApplicationAtPath(const QString &path, ZUNOAuthorization *authorization,
                                          qint32 parentPID);
};

} // namespace zuno::support
