#pragma once
// Runs shell command texts through "/bin/sh" and answers what they printed, and quotes
// argument lists for the shell. Every temporary file of a call is the call's own (made
// exclusively with an unguessable name in the system's temporary folder) and is gone when
// the call returns.

#include "platform/ZUNOError.h"

#include <QString>
#include <QStringList>

namespace zuno::agent {

class SystemWrapper {
public:
    // Both streams of the command, as UTF-8 text (null when the output could not be read).
    // A status other than 0 gives an error in the core domain with the status as its code:
    // the exit status, 128 plus the signal number for a command ended by a signal, -1 when
    // no shell could be started.
    QString executeSystemCommand(const QString &command, ZUNOError *error = nullptr);
    // The same, echoing each line to the console between "<progress status=...>" and
    // "</progress>". The status comes from the marker line that the wrapper prints last;
    // without it the run failed (code -1). The marker is removed from the returned text.
    QString executeSystemCommandInShell(const QString &command, const QString &status,
                                        ZUNOError *error = nullptr);

    // Each element single-quoted, joined by one blank.
    static QString commandStringFromArray(const QStringList &arguments);
    // The text in single quotes; an inner single quote becomes '\''.
    static QString fixParamForCommandString(const QString &parameter);
};

} // namespace zuno::agent
