#pragma once
// Runs a shell command text as system(3) does: "/bin/sh -c <text>" with this process's own
// standard streams, waiting for it to end. Unlike system(3) it touches no signal handling of
// this process, so it is safe in a threaded program, and the caller may hand the shell an
// environment of its own.

#include <QString>
#include <QStringList>

namespace zuno::platform {

struct ShellResult {
    // The shell's exit status; 128 plus the signal number when a signal ended it (the
    // shell's own convention); -1 when no shell could be started.
    int status = -1;
    bool endedBySignal = false;
    // Why the shell could not be started; empty otherwise.
    QString errorText;
};

// environment: "NAME=value" entries that replace the shell's whole environment; empty gives
// the shell this process's own (the clean one when this process runs elevated).
ShellResult runShellCommand(const QString &command, const QStringList &environment = {});

} // namespace zuno::platform
