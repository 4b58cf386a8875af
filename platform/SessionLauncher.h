#pragma once
// Starting a program that lives on its own in the graphical session at the console: its
// standard streams on /dev/null, a process group of its own, nobody waiting for it. Started
// for another user, it runs as that user with the session's display, bus and runtime folder:
// as a transient systemd service when systemd runs (its unit stops it whole), else through
// runuser.

#include "platform/GraphicalSession.h"

#include <QString>
#include <QStringList>

namespace zuno::platform {

struct SessionLaunch {
    bool started = false;
    // The process started, when it is no systemd service.
    qint64 pid = 0;
    // The systemd service it runs as, when it is one.
    QString unit;
    QString errorText;
};

// Starts command as userName in session; unitName names the systemd service (systemd picks
// a name when it is empty). Started means the program itself was executed: a missing or
// unusable program fails here.
SessionLaunch startInSession(const QStringList &command, const QString &userName,
                             const ConsoleSession &session, const QString &unitName = QString());

// Starts command for the user this process serves: in a process with root's rights, as the
// console session's user with that session's environment (failing when there is no such
// session); otherwise as this process's user with its environment.
SessionLaunch launchInUserSession(const QStringList &command);

} // namespace zuno::platform
