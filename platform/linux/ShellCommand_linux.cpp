/*
 * Runs a command line through /bin/sh on the caller's own standard streams, blocks until it ends,
 * and folds an end by signal into the status.
 */
#include "platform/ShellCommand.h"

#include "platform/ChildProcess.h"

namespace zuno::platform {

namespace {

constexpr int kSignalStatusBase = 128;

} // namespace

ShellResult runShellCommand(const QString &command, const QStringList &environment)
{
    ChildProcess::Options options;
    options.stdio = ChildProcess::Stdio::Inherit;
    options.environment = environment;
    ChildProcess shell;
    ShellResult result;
    if (!shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command}, options, &result.errorText))
        return result;
    const int status = shell.waitForExit();
    result.endedBySignal = shell.endedBySignal();
    // A shell ended by signal 9 gives 128 + 9 = 137, the convention shells use.
    result.status = result.endedBySignal ? kSignalStatusBase + status : status;
    return result;
}

} // namespace zuno::platform
