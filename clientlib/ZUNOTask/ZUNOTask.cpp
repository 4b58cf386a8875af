#include "clientlib/ZUNOTask/ZUNOTask.h"

#include "clientlib/ZUNOTask/ZUNOArguments.h"
#include "clientlib/ZUNOTask/ZUNOTaskDelegate.h"
#include "platform/ChildProcess.h"
#include "platform/Clock.h"
#include "platform/PropertyList.h"
#include "platform/RunLoop.h"
#include "platform/ToolMap.h"
#include "platform/TrackedTask.h"
#include "support/ZUNOManipulation.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <utility>

namespace zuno::agent {

using platform::ChildProcess;
using Channel = platform::ChildProcess::Channel;

namespace {

// How long a waiting run sleeps between turns of the caller's event loop when the child is
// silent; output wakes it at once.
constexpr int kWaitSliceMs = 10;
// The time-out run tests the clock this often.
constexpr int kTimeoutPollMs = 100;
// After its time-out a child gets this long to end on the terminate signal (then it is
// killed), and leftover output this long to reach end of file.
constexpr qint64 kTimeoutGraceMs = 1000;

const QString kShell = QStringLiteral("/bin/sh");
const QString kEnv = QStringLiteral("/usr/bin/env");

// env(1) in the program's place runs it with exactly these entries. env takes every leading
// word with a "=" for a variable, so a program whose path holds one is exec'd by the shell,
// which must not add a PWD of its own.
QStringList withEnvironment(const QStringList &launch, const QStringList &environment)
{
    QStringList entries;
    for (const QString &entry : environment) {
        if (entry.indexOf(QLatin1Char('=')) > 0)
            entries << entry;
    }
    QStringList command = launch;
    if (launch.first().contains(QLatin1Char('='))) {
        const bool hasPwd = std::any_of(entries.cbegin(), entries.cend(), [](const QString &entry) {
            return entry.startsWith(QLatin1String("PWD="));
        });
        command = QStringList{kShell, QStringLiteral("-c"),
                              hasPwd ? QStringLiteral("exec \"$0\" \"$@\"")
                                     : QStringLiteral("unset PWD; exec \"$0\" \"$@\"")} +
                  launch;
    }
    return QStringList{kEnv, QStringLiteral("-i"), QStringLiteral("--")} + entries + command;
}

// The child layer starts a child with our own environment and three pipes. Another
// environment comes through env(1); a standard error merged into standard output comes
// through sh(1), which redirects it. Both exec the program in the same process, so its
// process id and the signals sent to it stay the program's own.
QStringList launchVector(const QString &program, const QStringList &arguments,
                         const std::optional<QStringList> &environment, bool mergeStderr)
{
    QStringList launch = QStringList{program} + arguments;
    if (environment)
        launch = withEnvironment(launch, *environment);
    if (!mergeStderr)
        return launch;
    return QStringList{kShell, QStringLiteral("-c"), QStringLiteral("exec \"$@\" 2>&1"),
                       QStringLiteral("sh")} +
           launch;
}

void writeToStream(FILE *stream, const QByteArray &data)
{
    std::fwrite(data.constData(), 1, size_t(data.size()), stream);
    std::fflush(stream);
}

// A string as the platform's description of a list shows it: bare when it is a plain word.
QString describeElement(const QString &element)
{
    const bool plain = !element.isEmpty() && std::all_of(element.cbegin(), element.cend(), [](QChar c) {
        return (c.unicode() < 128 && c.isLetterOrNumber()) || QStringLiteral("_$/:.-").contains(c);
    });
    if (plain)
        return element;
    QString escaped = element;
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
        .replace(QLatin1Char('"'), QLatin1String("\\\""))
        .replace(QLatin1Char('\n'), QLatin1String("\\n"));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

// The platform's written form of a list: "(\n    a,\n    b\n)".
QString describeList(const QStringList &list)
{
    QStringList elements;
    for (const QString &element : list)
        elements << QStringLiteral("    ") + describeElement(element);
    return QStringLiteral("(\n") + elements.join(QStringLiteral(",\n")) + (list.isEmpty() ? "" : "\n") +
           QLatin1Char(')');
}

ZUNOError startFailure(const QString &reason)
{
    return ZUNOError::withMessage(ZUNOTaskErrorDomain, ZUNOTaskStartFailedCode, reason);
}

// The text a run returns: stripped at both ends, never null.
QString result(const QString &text)
{
    const QString stripped = support::ZUNOManipulation::strip(text);
    return stripped.isNull() ? QStringLiteral("") : stripped;
}

// Standard output collected whole. It stays bytes, decoded once at the end, while there are
// no more of them than the bound allows characters (a text is never longer than its UTF-8
// bytes); past that it is decoded as it comes and kept up to the bound.
class CollectedOutput {
public:
    explicit CollectedOutput(platform::KeptOutput &kept) : m_kept(kept) {}

    void add(const QByteArray &data)
    {
        const qsizetype limit = m_kept.limit();
        if (!m_decoding && (limit < 0 || m_bytes.size() + data.size() <= limit)) {
            m_bytes += data;
            return;
        }
        if (!m_decoding) {
            m_decoding = true;
            m_kept.append(m_decoder.decode(std::exchange(m_bytes, QByteArray())));
        }
        if (!m_kept.isCut())
            m_kept.append(m_decoder.decode(data));
    }

    QString take()
    {
        return m_decoding ? std::exchange(m_kept.text(), QString()) : QString::fromUtf8(m_bytes);
    }

private:
    platform::KeptOutput &m_kept;
    QByteArray m_bytes;
    QStringDecoder m_decoder{QStringDecoder::Utf8};
    bool m_decoding = false;
};

// Ends the run when it leaves its scope, also through an exception of a callback.
struct RunEnd {
    std::function<void()> end;
    ~RunEnd() { end(); }
};

} // namespace

ZUNOTask::ZUNOTask() = default;

ZUNOTask::~ZUNOTask() = default;

QString ZUNOTask::execute(const QStringList &arguments, ZUNOError *error)
{
    return execute(arguments, QString(), error);
}

QString ZUNOTask::execute(const QStringList &arguments, const QString &answer, ZUNOError *error)
{
    return execute(arguments, answer, error, true, false);
}

QString ZUNOTask::execute(const QStringList &arguments, const QString &answer, ZUNOError *error,
                          bool ignoreStderr, bool writeToConsole)
{
    const RunEnd runEnd{[this] { endRun(); }};
    m_writeToConsole = writeToConsole;
    const bool streaming = writeToConsole || (m_delegate && m_delegate->respondsToTaskReadString());
    QString reason;
    if (!startChild(arguments, !ignoreStderr, &reason)) {
        logError(QStringLiteral("Error executing command: %1").arg(describeList(arguments)), true);
        setError(error, startFailure(reason));
        return QStringLiteral("");
    }
    if (m_delegate)
        m_delegate->taskStartedProcess(*this);
    // Standard input is closed at once without an answer: a child that reads it sees end of
    // file instead of waiting for ever.
    return finishRun(answer.isNull() ? std::nullopt : std::optional<QByteArray>(answer.toUtf8() + '\n'),
                     streaming, error);
}

QString ZUNOTask::executeAsUser(const QStringList &arguments, const QString &user, ZUNOError *error)
{
    // The user name is an argument of its own; only the command text meets the user's shell.
    return execute({QStringLiteral("/usr/bin/su"), QStringLiteral("-l"), user, QStringLiteral("-c"),
                    ZUNOArguments::argumentString(arguments)},
                   error);
}

QString ZUNOTask::executeWithTimeout(const QStringList &arguments, qint64 timeoutSeconds, ZUNOError *error)
{
    const RunEnd runEnd{[this] { endRun(); }};
    platform::Clock &clock = platform::Clock::instance();
    const qint64 start = clock.monotonicMs();
    QString reason;
    if (!startChild(arguments, false, &reason)) {
        logError(QStringLiteral("Exception Encountered: %1").arg(reason), false);
        setError(error, startFailure(reason));
        return QStringLiteral("");
    }
    m_task->closeStdinWhenWritten();
    CollectedOutput output(m_output);
    const auto collect = [&output](Channel channel, const QByteArray &data) {
        if (channel == Channel::Stdout)
            output.add(data);
        else
            writeToStream(stderr, data);
    };
    const qint64 limitMs = timeoutSeconds * 1000;
    bool timedOut = false;
    // A child that a cancel signalled gets the same grace as one past its time-out.
    std::optional<qint64> cancelledAt;
    // The child layer looks without reaping; the run reaps the child when it waits for it.
    while (!m_task->hasExited()) {
        const qint64 now = clock.monotonicMs();
        const qint64 elapsed = now - start;
        if (!timedOut && elapsed > limitMs) {
            m_task->terminate();
            timedOut = true;
            logError(
                QStringLiteral("Exception Encountered: The timeout was reached before the command finished "
                               "executing."),
                false);
        }
        if (!cancelledAt && m_cancelRequested)
            cancelledAt = now;
        if ((timedOut && elapsed > limitMs + kTimeoutGraceMs) ||
            (cancelledAt && now - *cancelledAt > kTimeoutGraceMs))
            m_task->kill();
        m_task->pump(kTimeoutPollMs, collect);
    }
    // A process the child left behind may hold its output open; it gets the same bound.
    while ((m_task->isOutputOpen(Channel::Stdout) || m_task->isOutputOpen(Channel::Stderr)) &&
           clock.monotonicMs() - start <= limitMs + kTimeoutGraceMs)
        m_task->pump(kTimeoutPollMs, collect);
    waitForChild();
    if (timedOut)
        setError(error, ZUNOError(ZUNOTaskErrorDomain, *m_terminationStatus));
    reportCut(error);
    return result(output.take());
}

QString ZUNOTask::executeWithStdinFromFile(const QStringList &arguments, const QString &path,
                                           ZUNOError *error)
{
    const RunEnd runEnd{[this, path] {
        QFile::remove(path);
        endRun();
    }};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        logError(QStringLiteral("Exception Encountered: %1").arg(file.errorString()), false);
        return QStringLiteral("");
    }
    const QByteArray input = file.readAll();
    QString reason;
    if (!startChild(arguments, false, &reason)) {
        logError(QStringLiteral("Exception Encountered: %1").arg(reason), false);
        return QStringLiteral("");
    }
    return finishRun(input, false, error);
}

void ZUNOTask::executeInBackground(const QStringList &arguments)
{
    const RunEnd runEnd{[this] { endRun(); }};
    QString reason;
    if (!startChild(arguments, false, &reason)) {
        logError(QStringLiteral("Error executing command [%1] %2").arg(describeList(arguments), reason),
                 true);
        return;
    }
    m_task->closeStdinWhenWritten();
    // Nobody waits for the child: a task of the process's pool, let go, passes its output on
    // to ours and reaps it when it ends.
    platform::TrackedTask pump([child = takeChild()](const platform::TrackedTask::Mark &) {
        const auto forward = [](Channel channel, const QByteArray &data) {
            writeToStream(channel == Channel::Stdout ? stdout : stderr, data);
        };
        while (child->isOutputOpen(Channel::Stdout) || child->isOutputOpen(Channel::Stderr))
            child->pump(-1, forward);
        child->waitForExit();
    });
    pump.letGo();
}

QVariant ZUNOTask::executeReturningPlist(const QStringList &arguments, ZUNOError *error)
{
    return platform::propertyListFromData(execute(arguments, error).toUtf8());
}

void ZUNOTask::terminate()
{
    if (m_task)
        m_task->terminate();
}

void ZUNOTask::cancel()
{
    m_cancelRequested = true;
    std::shared_ptr<ChildProcess> child;
    {
        const std::lock_guard lock(m_taskMutex);
        child = m_task;
    }
    if (child)
        child->terminate();
}

void ZUNOTask::suspend()
{
    if (m_task)
        m_task->suspend();
}

void ZUNOTask::resume()
{
    if (m_task)
        m_task->resume();
}

int ZUNOTask::terminationStatus() const
{
    return m_terminationStatus.value_or(0);
}

void ZUNOTask::closeHandles()
{
    if (!m_task)
        return;
    m_task->closeOutput(Channel::Stdout);
    m_task->closeOutput(Channel::Stderr);
}

void ZUNOTask::writeToConsole(const QString &text)
{
    writeToStream(stdout, text.toUtf8() + '\n');
}

void ZUNOTask::logError(const QString &, bool) {}

bool ZUNOTask::startChild(const QStringList &arguments, bool mergeStderr, QString *reason)
{
    if (arguments.isEmpty()) {
        *reason = QStringLiteral("No launch path was given.");
        return false;
    }
    const QFileInfo program(platform::toolPath(arguments.first()));
    if (!program.isFile() || !program.isExecutable()) {
        *reason = platform::toolNotStartedReason(arguments.first());
        return false;
    }
    m_environment.reset();
    setupEnvironment();
    const QStringList launch =
        launchVector(program.absoluteFilePath(), arguments.mid(1), m_environment, mergeStderr);
    auto child = std::make_shared<ChildProcess>();
    if (!child->start(launch.first(), launch.mid(1), QString(), reason))
        return false;
    {
        const std::lock_guard lock(m_taskMutex);
        m_task = child;
    }
    // Asked after the child is in place: a cancel either finds it there or is seen here.
    if (m_cancelRequested)
        child->terminate();
    m_processId = qint32(child->pid());
    m_program = arguments.first();
    return true;
}

std::shared_ptr<ChildProcess> ZUNOTask::takeChild()
{
    const std::lock_guard lock(m_taskMutex);
    return std::exchange(m_task, nullptr);
}

QString ZUNOTask::finishRun(const std::optional<QByteArray> &input, bool streaming, ZUNOError *error)
{
    // Written as the child takes it, between reads of its output: a large input cannot block
    // a child that writes while it reads.
    if (input)
        m_task->writeToStdin(*input);
    m_task->closeStdinWhenWritten();
    const QString output = collectOutput(streaming);
    waitForChild();
    if (*m_terminationStatus != 0)
        setError(error, ZUNOError(ZUNOTaskErrorDomain, *m_terminationStatus));
    reportCut(error);
    return result(output);
}

void ZUNOTask::reportCut(ZUNOError *error) const
{
    // Said over a failed status too: the caller must not take the text for the whole output.
    if (m_output.isCut())
        setError(error, ZUNOError::withMessage(ZUNOTaskErrorDomain, ZUNOTaskOutputCutCode,
                                               m_output.cutMessage(m_program)));
}

QString ZUNOTask::collectOutput(bool streaming)
{
    // One decoder per stream, so that a character split between two reads of a stream is
    // decoded whole with the later one.
    QStringDecoder stdoutDecoder(QStringDecoder::Utf8);
    QStringDecoder stderrDecoder(QStringDecoder::Utf8);
    m_output.clear();
    CollectedOutput collected(m_output);
    const auto handle = [&](Channel channel, const QByteArray &data) {
        if (data.isEmpty()) // end of file; the child layer has closed that end
            return;
        if (!streaming) {
            // A standard error held apart is read all the same, so that it never fills up.
            if (channel == Channel::Stdout)
                collected.add(data);
            return;
        }
        const QString text = (channel == Channel::Stdout ? stdoutDecoder : stderrDecoder).decode(data);
        if (!text.isEmpty())
            deliverChunk(text);
    };
    const auto isOpen = [this] {
        return m_task->isOutputOpen(Channel::Stdout) || m_task->isOutputOpen(Channel::Stderr);
    };
    while (isOpen()) {
        platform::RunLoop::runOnce();
        if (isOpen())
            m_task->pump(kWaitSliceMs, handle);
    }
    return streaming ? std::exchange(m_output.text(), QString()) : collected.take();
}

void ZUNOTask::deliverChunk(const QString &text)
{
    m_output.append(text);
    if (m_writeToConsole)
        writeToConsole(text);
    if (m_delegate && m_delegate->respondsToTaskReadString())
        m_delegate->taskReadString(*this, text);
}

void ZUNOTask::waitForChild()
{
    m_terminationStatus = m_task->waitForExit();
}

void ZUNOTask::endRun()
{
    takeChild();
    m_cancelRequested = false;
    m_program.clear();
    m_output.clear();
    m_terminationStatus.reset();
}

} // namespace zuno::agent
