/*
 * Starts a program as a child process, hands it the input, gathers both of its outputs into one
 * buffer until they close, then waits for its exit and trims the text.
 */
#include "platform/linux/ToolRun.h"

#include "platform/ChildProcess.h"
#include "platform/StringValues.h"

namespace zuno::platform {

namespace {

// Moves two indexes towards each other: "  ok\n" gives first 2 and end 4, so "ok". In text of
// white space alone first reaches end, and the result is empty.
QString toolOutputText(const QByteArray &output)
{
    const QString text = QString::fromUtf8(output);
    qsizetype first = 0;
    qsizetype end = text.size();
    while (first < end && StringValues::isWhiteSpaceOrNewline(text.at(first)))
        ++first;
    while (end > first && StringValues::isWhiteSpaceOrNewline(text.at(end - 1)))
        --end;
    return text.mid(first, end - first);
}

} // namespace

int runToolToEnd(const QString &program, const QStringList &arguments, const QByteArray &input,
                 QString *output, bool cleanEnvironment)
{
    ChildProcess tool;
    ChildProcess::Options options;
    options.cleanEnvironment = cleanEnvironment;
    QString reason;
    if (!tool.start(program, arguments, options, &reason)) {
        if (output)
            *output = reason;
        return -1;
    }
    tool.writeToStdin(input);
    tool.closeStdinWhenWritten();
    QByteArray collected;
    // The exit is awaited only once both outputs are closed: a tool blocked on output that nobody
    // reads would never exit.
    while (tool.isOutputOpen(ChildProcess::Channel::Stdout) ||
           tool.isOutputOpen(ChildProcess::Channel::Stderr))
        tool.pump(-1, [&collected](ChildProcess::Channel, const QByteArray &data) { collected += data; });
    const int status = tool.waitForExit();
    if (output)
        *output = toolOutputText(collected);
    return status;
}

} // namespace zuno::platform
