/*
 * Gathers a child's output while the test waits for something. Each wait calls read() over and
 * over, which pumps the child, appends standard error to one buffer and cuts standard output into
 * a queue of lines. Nothing is collected between waits, so standardError() is only as fresh as the
 * last one.
 */
#include "testing/ChildLines.h"

#include "testing/Wait.h"

namespace zuno::testing {

ChildLines::ChildLines(const QString &program, const QStringList &args)
{
    m_started = m_child.start(program, args, platform::ChildProcess::Options{});
}

ChildLines::~ChildLines()
{
    if (!m_started)
        return;
    m_child.terminate();
    m_child.waitForExit();
}

void ChildLines::read()
{
    m_child.pump(0, [this](platform::ChildProcess::Channel channel, const QByteArray &data) {
        if (channel != platform::ChildProcess::Channel::Stdout) {
            m_stderr += data;
            return;
        }
        m_buffer += data;
        // A piece may hold several lines or part of one: "ab\ncd" queues "ab" and leaves "cd"
        // until its line break comes. Text after the last break is never handed out as a line.
        for (qsizetype end = m_buffer.indexOf('\n'); end >= 0; end = m_buffer.indexOf('\n')) {
            m_lines << QString::fromUtf8(m_buffer.left(end));
            m_buffer.remove(0, end + 1);
        }
    });
}

QString ChildLines::nextLine(std::chrono::milliseconds timeout)
{
    waitUntil(
        [this] {
            // Closed output ends the wait early, yet lines still queued are handed out first, one
            // for each call.
            read();
            return !m_lines.isEmpty() || !m_started ||
                   !m_child.isOutputOpen(platform::ChildProcess::Channel::Stdout);
        },
        timeout);
    return m_lines.isEmpty() ? QString() : m_lines.takeFirst();
}

void ChildLines::writeLine(const QString &line)
{
    m_child.writeToStdin(line.toUtf8() + '\n');
}

bool ChildLines::waitForStandardError(const QByteArray &text, std::chrono::milliseconds timeout)
{
    // The buffer is never emptied, so text that arrived before this call counts too.
    return m_started && waitUntil(
                            [&] {
                                read();
                                return m_stderr.contains(text);
                            },
                            timeout);
}

std::optional<int> ChildLines::waitForExit(std::chrono::milliseconds timeout)
{
    if (!m_started)
        return std::nullopt;
    if (!waitUntil(
            [this] {
                read();
                return m_child.hasExited();
            },
            timeout))
        return std::nullopt;
    // Picks up what the program wrote between the last read and its exit.
    read();
    return m_child.waitForExit();
}

} // namespace zuno::testing
