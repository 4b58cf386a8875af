/*
 * Runs a child to its end on the calling thread, collecting both outputs as they arrive.
 */
#include "platform/ToolRun.h"

namespace zuno::platform {

ToolRun runToCompletion(const QString &program, const QStringList &args, ChildProcess::Options options,
                        const QByteArray &input)
{
    ToolRun run;
    ChildProcess child;
    options.stdio = ChildProcess::Stdio::Pipes;
    run.started = child.start(program, args, options, &run.errorText);
    if (!run.started)
        return run;
    if (!input.isEmpty())
        child.writeToStdin(input);
    // Needed without input too: a child reading to end of file would wait for ever.
    child.closeStdinWhenWritten();
    const auto collect = [&run](ChildProcess::Channel channel, const QByteArray &data) {
        (channel == ChildProcess::Channel::Stdout ? run.standardOutput : run.standardError) += data;
    };
    // Both outputs are read in one loop, so neither pipe can fill up and stall the child while the
    // other is awaited.
    while (child.isOutputOpen(ChildProcess::Channel::Stdout) ||
           child.isOutputOpen(ChildProcess::Channel::Stderr))
        child.pump(-1, collect);
    run.status = child.waitForExit();
    run.endedBySignal = child.endedBySignal();
    return run;
}

QString toolRunOutput(const ToolRun &run)
{
    if (!run.started)
        return run.errorText;
    return QString::fromUtf8(run.standardOutput + run.standardError).trimmed();
}

} // namespace zuno::platform
