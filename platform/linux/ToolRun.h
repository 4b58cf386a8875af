#pragma once
// A system tool run to its end on the calling thread, for the facilities that the host
// provides only as a program (account files, the service manager, the desktop's databases).

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace zuno::platform {

// Runs program (a path from the tool map) with arguments, input on its standard input, and
// collects both outputs in the order they came, without white space at either end. Answers
// its exit status, or -1 when it could not be started (output then says why). A tool that
// writes system files gets cleanEnvironment: nothing of a caller's environment reaches it.
int runToolToEnd(const QString &program, const QStringList &arguments, const QByteArray &input,
                 QString *output, bool cleanEnvironment = false);

} // namespace zuno::platform
