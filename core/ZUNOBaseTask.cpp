#include "core/ZUNOBaseTask.h"

#include "core/ZUNOErrors.h"
#include "core/ZUNOString.h"
#include "core/ZUNOTaskDelegate.h"
#include "platform/Clock.h"
#include "platform/PropertyList.h"
#include "platform/RunLoop.h"
#include "platform/Trace.h"
#include "platform/ZUNOException.h"

#include <QThread>

namespace zuno::core {

namespace {

constexpr int kWaitSliceMs = 1;

// The index of the first line separator in chars[from, size), or size when there is none.
qsizetype nextLineSeparator(const QChar *chars, qsizetype from, qsizetype size)
{
    using ZUNOStringHelpers::isNewline;
    constexpr qsizetype kBlock = 32;
    qsizetype i = from;
    // Whole blocks without a separator are skipped by a loop the compiler vectorizes.
    for (; i + kBlock <= size; i += kBlock) {
        unsigned hits = 0;
        for (qsizetype k = 0; k < kBlock; ++k)
            hits |= unsigned(isNewline(chars[i + k]));
        if (hits)
            break;
    }
    for (; i < size; ++i) {
        if (isNewline(chars[i]))
            return i;
    }
    return size;
}

// The number of bytes at the end of bytes that start a UTF-8 character without finishing it.
qsizetype incompleteUtf8Tail(const QByteArray &bytes)
{
    const qsizetype size = bytes.size();
    for (qsizetype back = 1; back <= 3 && back <= size; ++back) {
        const uchar byte = uchar(bytes.at(size - back));
        if ((byte & 0xC0) == 0x80)
            continue;
        const qsizetype needed = (byte & 0xE0) == 0xC0   ? 2
                                 : (byte & 0xF0) == 0xE0 ? 3
                                 : (byte & 0xF8) == 0xF0 ? 4
                                                         : 1;
        return needed > back ? back : 0;
    }
    return 0;
}

// Decodes chunk after the bytes carried over from the previous read; a character split
// between two reads is completed by the next one. Invalid bytes become U+FFFD.
QString decodeCarryingOver(QByteArray &carry, const QByteArray &chunk)
{
    const QByteArray bytes = carry.isEmpty() ? chunk : carry + chunk;
    const qsizetype tail = incompleteUtf8Tail(bytes);
    // A deep copy: chunk may point into the reader's buffer, which the next read reuses.
    carry = QByteArray(bytes.constData() + bytes.size() - tail, tail);
    return QString::fromUtf8(bytes.constData(), bytes.size() - tail);
}

} // namespace

ZUNOBaseTask::ZUNOBaseTask(const QString &commandPath, const QStringList &args)
    : m_commandPath(commandPath), m_args(args)
{
}

ZUNOBaseTask::ZUNOBaseTask(const QString &commandPath, const QString &argument)
    : ZUNOBaseTask(commandPath, QStringList{argument})
{
}

ZUNOBaseTask::~ZUNOBaseTask() = default;

QString ZUNOBaseTask::runWithError(ZUNOError *error)
{
    return runWithInputData(std::nullopt, error);
}

QString ZUNOBaseTask::runWithInput(const QString &input, ZUNOError *error)
{
    return runWithInputData(input.toUtf8(), error);
}

QString ZUNOBaseTask::runWithInputData(const std::optional<QByteArray> &input, ZUNOError *error)
{
    m_outputText.clear();
    bool started = false;
    try {
        // Ends the run also when an exception leaves it, before it is handled or thrown on.
        struct RunEnd {
            ZUNOBaseTask *task;
            ~RunEnd() { task->endRun(); }
        } runEnd{this};
        started = performTaskWithInput(input, error);
        if (started)
            flushNotifications();
    } catch (const ZUNOException &exception) {
        started = true;
        ZUNOErrors::buildError(
            error, 1101, ZUNOCoreTaskObjectKey,
            QStringLiteral("Unable to perform operation: '%1'").arg(exception.description()));
    }
    if (!started)
        return QString();
    // Only a command that was not started gives a null string; no output is "".
    const QString output = ZUNOString::trim(m_outputText);
    return output.isNull() ? QStringLiteral("") : output;
}

QVariant ZUNOBaseTask::runForDictionaryWithInput(const std::optional<QByteArray> &input, ZUNOError *error)
{
    const QString output = runWithInputData(input, error);
    if (output.isNull())
        return {};
    return platform::propertyListFromData(output.toUtf8());
}

void ZUNOBaseTask::writeToStdin(const QString &text)
{
    writeDataToStdin(text.toUtf8());
}

void ZUNOBaseTask::writeDataToStdin(const QByteArray &)
{
    throw ZUNOException(QStringLiteral("Method not implemented"),
                        QStringLiteral("Must implement writeToStdin: method in child class"));
}

bool ZUNOBaseTask::performTaskWithInput(const std::optional<QByteArray> &, ZUNOError *)
{
    throw ZUNOException(QStringLiteral("Method not implemented"),
                        QStringLiteral("Must implement performTaskWithInput: method in child class"));
}

bool ZUNOBaseTask::cancel()
{
    ZUNO_TRACE_ERROR(QStringLiteral("Cancel not implemented for task: %1").arg(description()));
    return true;
}

QString ZUNOBaseTask::description() const
{
    return describe(QStringLiteral("ZUNOBaseTask"));
}

QString ZUNOBaseTask::describe(const QString &className) const
{
    return QStringLiteral("<%1: %2 (%3)>").arg(className, m_commandPath, m_args.join(QStringLiteral(", ")));
}

void ZUNOBaseTask::cleanupTask()
{
    if (m_percentThread)
        m_percentThread->requestInterruption();
}

void ZUNOBaseTask::closeStdout()
{
    m_stdoutOpen = false;
}

void ZUNOBaseTask::closeStderr()
{
    m_stderrOpen = false;
}

void ZUNOBaseTask::waitForOutput(int timeoutMs)
{
    platform::Clock::instance().sleepMs(timeoutMs);
}

void ZUNOBaseTask::flushNotifications()
{
    // One pass of the caller's event loop, then a short wait that ends early when output
    // arrives, so timers and queued calls of the caller are served while the command runs.
    while (m_stdoutOpen || m_stderrOpen) {
        platform::RunLoop::runOnce();
        if (m_stdoutOpen || m_stderrOpen)
            waitForOutput(kWaitSliceMs);
    }
}

void ZUNOBaseTask::openStreams()
{
    m_stdoutOpen = true;
    m_stderrOpen = true;
}

void ZUNOBaseTask::outputReceived(OutputStream stream, const QByteArray &data)
{
    const bool isStdout = stream == OutputStream::Stdout;
    if (!(isStdout ? m_stdoutOpen : m_stderrOpen))
        return;
    QByteArray &carry = isStdout ? m_stdoutCarry : m_stderrCarry;
    if (!data.isEmpty()) {
        const QString text = decodeCarryingOver(carry, data);
        if (!text.isEmpty())
            deliverText(stream, text);
        return;
    }
    // End of file: a character left unfinished is shown as U+FFFD rather than lost.
    if (!carry.isEmpty()) {
        carry.clear();
        deliverText(stream, QString(QChar::ReplacementCharacter));
    }
    if (isStdout)
        closeStdout();
    else
        closeStderr();
}

void ZUNOBaseTask::deliverText(OutputStream stream, const QString &text)
{
    if (m_delegate) {
        if (stream == OutputStream::Stdout)
            m_delegate->taskReceivedStdout(*this, text);
        else
            m_delegate->taskReceivedStderr(*this, text);
    }
    addToBuffer(text);
}

void ZUNOBaseTask::addToBuffer(const QString &text)
{
    if (!m_noOutputAccumulation) {
        // Grows geometrically: appending alone reallocates far too often for long outputs.
        if (m_outputText.capacity() < m_outputText.size() + text.size())
            m_outputText.reserve(std::max(2 * m_outputText.capacity(), m_outputText.size() + text.size()));
        m_outputText += text;
    }
    // Both streams feed one line buffer in arrival order; every separator ends a line on
    // its own, and the tail after the last one waits for more text. The buffer keeps its
    // capacity between lines, so a delegate that keeps no line costs no allocation.
    const QChar *chars = text.constData();
    const qsizetype size = text.size();
    qsizetype start = 0;
    for (qsizetype end; (end = nextLineSeparator(chars, start, size)) < size; start = end + 1) {
        m_lineBuffer.append(chars + start, end - start);
        if (m_delegate)
            m_delegate->taskReceivedLine(*this, m_lineBuffer);
        m_lineBuffer.truncate(0);
    }
    m_lineBuffer.append(chars + start, size - start);
}

void ZUNOBaseTask::endRun()
{
    cleanupTask();
    if (m_stdoutOpen)
        closeStdout();
    if (m_stderrOpen)
        closeStderr();
    m_stdoutCarry.clear();
    m_stderrCarry.clear();
}

} // namespace zuno::core
