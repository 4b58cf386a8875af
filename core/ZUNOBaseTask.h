#pragma once
// A command (executable path and arguments) run synchronously on the calling thread with
// both output streams captured, decoded, split into lines and handed to a delegate. The
// subclasses say how the command is started and where its output comes from.
//
// Memory: what a run holds is bounded, whatever the command prints. The line buffer holds at
// most lineLengthLimit() characters (default 1 Mi): a longer line reaches taskReceivedLine()
// in pieces of that many characters (one fewer where a piece would end inside a surrogate
// pair), the last piece ending at the separator. The kept output (outputText() and the run's
// result) stops at outputLimit() characters (default 64 Mi, 128 MiB): a run whose output
// went past it returns the first outputLimit() characters and ends with error 1101 saying so,
// while the delegate still gets every chunk and line. A caller that needs every character of
// a larger output asks for it with setOutputLimit(kUnlimitedOutput) (or any negative value);
// memory is then the bound, and a run that runs out of it ends with error 1101 and no output.

#include "core/ZUNOStreamDecoder.h"
#include "platform/KeptOutput.h"
#include "platform/ZUNOError.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <algorithm>
#include <optional>

class QThread;

namespace zuno::core {

class ZUNOTaskDelegate;

class ZUNOBaseTask {
public:
    enum class OutputStream { Stdout, Stderr };

    static constexpr qsizetype kDefaultLineLengthLimit = qsizetype(1) << 20;
    static constexpr qsizetype kDefaultOutputLimit = platform::KeptOutput::kDefaultLimit;
    static constexpr qsizetype kUnlimitedOutput = platform::KeptOutput::kUnlimited;

    explicit ZUNOBaseTask(const QString &commandPath, const QStringList &args = {});
    ZUNOBaseTask(const QString &commandPath, const QString &argument);
    virtual ~ZUNOBaseTask();
    ZUNOBaseTask(const ZUNOBaseTask &) = delete;
    ZUNOBaseTask &operator=(const ZUNOBaseTask &) = delete;

    // The run returns the output trimmed at both ends whenever the command was started,
    // also when it failed (the error says so); a null string only when it was not started.
    QString runWithError(ZUNOError *error = nullptr);
    QString runWithInput(const QString &input, ZUNOError *error = nullptr);
    // No input (std::nullopt) leaves the command's stdin open for the whole run, so that a
    // delegate can answer prompts with writeToStdin(). A task whose command runs elsewhere
    // (a remote task) replaces the whole run; runWithError() and runWithInput() reach it.
    virtual QString runWithInputData(const std::optional<QByteArray> &input, ZUNOError *error = nullptr);
    // The output parsed as a property list; an invalid QVariant when the run gave no output
    // or the output is no property list (the error is then left as it was).
    QVariant runForDictionaryWithInput(const std::optional<QByteArray> &input, ZUNOError *error = nullptr);

    // Usable during a run, typically from a delegate callback, to answer a prompt.
    void writeToStdin(const QString &text);
    virtual void writeDataToStdin(const QByteArray &data);
    virtual bool cancel();
    virtual QString description() const;

    QString commandPath() const { return m_commandPath; }
    QStringList args() const { return m_args; }
    // True exactly while that stream of the running command is open.
    bool isStdoutOpen() const { return m_stdoutOpen; }
    bool isStderrOpen() const { return m_stderrOpen; }
    // What both streams delivered during the last run, untrimmed, up to outputLimit().
    QString outputText() const;
    bool noOutputAccumulation() const { return m_noOutputAccumulation; }
    void setNoOutputAccumulation(bool value) { m_noOutputAccumulation = value; }
    // The bounds of the header's comment, in characters (UTF-16 units); at least 1.
    qsizetype lineLengthLimit() const { return m_lineLengthLimit; }
    void setLineLengthLimit(qsizetype characters) { m_lineLengthLimit = std::max<qsizetype>(characters, 1); }
    qsizetype outputLimit() const { return m_output.limit(); }
    void setOutputLimit(qsizetype characters) { m_output.setLimit(characters); }
    qint64 lastReturnCode() const { return m_lastReturnCode; }
    ZUNOTaskDelegate *delegate() const { return m_delegate; }
    void setDelegate(ZUNOTaskDelegate *delegate) { m_delegate = delegate; } // not owned
    qint64 pid() const { return m_pid; }
    void setPid(qint64 pid) { m_pid = pid; }
    double percentComplete() const { return m_percentComplete; }
    void setPercentComplete(double value) { m_percentComplete = value; }
    // A caller's progress thread; asked to stop when a run ends. Not owned.
    void setPercentThread(QThread *thread) { m_percentThread = thread; }

protected:
    // Starts the command and sets up its two output streams (openStreams()); true when the
    // command could be run. The base has no command to start and throws.
    virtual bool performTaskWithInput(const std::optional<QByteArray> &input, ZUNOError *error);
    // Called after every run to drop what the run kept.
    virtual void cleanupTask();
    virtual void closeStdout();
    virtual void closeStderr();
    // Waits at most timeoutMs for output and passes what arrived to outputReceived().
    virtual void waitForOutput(int timeoutMs);
    // One turn of the wait for output: serves the calling thread's event loop and passes what
    // arrived to outputReceived(). The base makes a pass of the loop, then waitForOutput() for
    // a millisecond; a task whose streams are descriptors waits on them and on the loop
    // together, so that a silent command costs no wake-ups.
    virtual void waitForOutputServingEvents();

    // Serves the calling thread's event loop until both output streams are closed.
    void flushNotifications();
    void openStreams();
    // One chunk read from a stream; an empty chunk is its end of file.
    void outputReceived(OutputStream stream, const QByteArray &data);
    void setLastReturnCode(qint64 code) { m_lastReturnCode = code; }
    // "<className: path (arguments)>"
    QString describe(const QString &className) const;

private:
    // True when someone reads the text of a chunk of stream: the kept output, or a delegate
    // whose default handler of that stream's chunks has not run.
    bool chunkTextRead(OutputStream stream) const;
    // A chunk's text to the delegate and the kept output, then its lines.
    void deliverText(OutputStream stream, const QString &text);
    // The chunk's text to the delegate and the kept output.
    void deliverChunk(OutputStream stream, const QString &text);
    // Splits text into lines: each line whole to the delegate, the rest to the line buffer.
    void splitLines(const QString &text);
    // The same for bytes, as far as they are plain ASCII with no separator but the line feed:
    // answers how many bytes were taken, all of them or up to the line that is not.
    qsizetype takeAsciiLines(const char *bytes, qsizetype size);
    // Hands out a line that a text held whole, or ends the line buffer's line with it.
    void endLine(const QChar *chars, qsizetype length);
    // Appends to the line buffer and hands out the pieces of a line past the length limit.
    void appendToLine(const QChar *chars, qsizetype size);
    // The same for bytes; false, with nothing appended, when they are not plain ASCII with no
    // line separator.
    bool appendAsciiToLine(const char *bytes, qsizetype size);
    void deliverLine(const QString &line);
    void endRun();
    QString trimmedOutput();

    QString m_commandPath;
    QStringList m_args;
    bool m_stdoutOpen = false;
    bool m_stderrOpen = false;
    // After a run it holds the trimmed output; these hold what trimming took off.
    platform::KeptOutput m_output;
    QString m_outputHead;
    QString m_outputTail;
    bool m_noOutputAccumulation = false;
    qsizetype m_lineLengthLimit = kDefaultLineLengthLimit;
    QString m_lineBuffer;
    // A line that a text held whole, handed out from here, or plain ASCII bytes widened on their
    // way to the line buffer; its memory is reused line to line.
    QString m_wholeLine;
    // The text of the last plain ASCII chunk that someone read, its memory reused by the next one.
    QString m_chunkText;
    ZUNOStreamDecoder m_stdoutDecoder;
    ZUNOStreamDecoder m_stderrDecoder;
    qint64 m_lastReturnCode = -1;
    ZUNOTaskDelegate *m_delegate = nullptr;
    qint64 m_pid = 0;
    double m_percentComplete = -1.0;
    QThread *m_percentThread = nullptr;
};

} // namespace zuno::core
