#pragma once
// A command run to its end from the calling thread, with its standard input closed once the
// given input is written: what it printed and how it ended. For short tools whose output is
// wanted whole.

#include "platform/ChildProcess.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace zuno::platform {

struct ToolRun {
    bool started = false;
    // Why the program could not be started.
    QString errorText;
    // The exit status, or the number of the signal that ended it (endedBySignal).
    int status = -1;
    bool endedBySignal = false;
    QByteArray standardOutput;
    QByteArray standardError;
};

// Runs program (argv[0] = program) until it has ended and both outputs are closed; options
// choose the rest (their stdio is always three pipes). input goes to its standard input.
ToolRun runToCompletion(const QString &program, const QStringList &args,
                        ChildProcess::Options options = ChildProcess::Options(),
                        const QByteArray &input = {});

// What a run said, for a failure message: both outputs, white space at the ends dropped.
QString toolRunOutput(const ToolRun &run);

} // namespace zuno::platform
