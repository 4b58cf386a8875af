#pragma once
// A program a test starts (through the launch facility) and reads a line of standard output at
// a time; standard error is kept whole. The program is ended when the object goes.

#include "platform/ChildProcess.h"

#include <QStringList>
#include <chrono>
#include <optional>

namespace zuno::testing {

class ChildLines {
public:
    ChildLines(const QString &program, const QStringList &args);
    ~ChildLines();
    ChildLines(const ChildLines &) = delete;
    ChildLines &operator=(const ChildLines &) = delete;

    bool isStarted() const { return m_started; }
    qint64 pid() const { return m_child.pid(); }
    // The next line (the calling thread's event loop turns meanwhile); a null string when none
    // comes in time or the program closed its output.
    QString nextLine(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Queues line and a line break for the program's standard input; it goes out while the
    // test waits for lines.
    void writeLine(const QString &line);
    // Sends the program the terminate signal.
    void terminate() { m_child.terminate(); }
    // What the program wrote to standard error so far (read while the test waits).
    QByteArray standardError() const { return m_stderr; }
    // Waits until what the program wrote to standard error holds text; false when it does not
    // in time.
    bool waitForStandardError(const QByteArray &text,
                              std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Waits for the program to end and answers its exit status; nothing when it did not end in time.
    std::optional<int> waitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(5));

private:
    void read();

    platform::ChildProcess m_child;
    bool m_started = false;
    QByteArray m_buffer;
    QByteArray m_stderr;
    QStringList m_lines;
};

} // namespace zuno::testing
