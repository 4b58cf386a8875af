#include "core/ZUNOBaseTask.h"

#include "core/ZUNOErrors.h"
#include "core/ZUNOStringHelpers.h"
#include "core/ZUNOTaskDelegate.h"
#include "platform/Clock.h"
#include "platform/PropertyList.h"
#include "platform/RunLoop.h"
#include "platform/Trace.h"
#include "platform/ZUNOException.h"

#include <QThread>
#include <cstring>
#include <new>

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

// True when the bytes are ASCII without a line separator but the line feed, as nearly every
// output: their text has one character per byte, and its lines are found by memchr on the
// bytes, far faster than testing each character against the separator set. Eight bytes at a
// time (a byte loop was not vectorized at the optimization level of the builds): a byte from
// 0x80 up, or one of VT, FF and CR (0x0B to 0x0D), sets its high bit in the mask. Additions to
// bytes below 0x80 never carry into the next byte; where a byte is 0x80 or more, its own high
// bit has already failed the test.
bool isAsciiWithLineFeedsOnly(const QByteArray &bytes)
{
    constexpr quint64 kHighBits = 0x8080808080808080ull;
    constexpr quint64 kFromVt = 0x7575757575757575ull; // 0x80 - 0x0B in every byte
    constexpr quint64 kPastCr = 0x7272727272727272ull; // 0x80 - 0x0E in every byte
    const char *data = bytes.constData();
    const qsizetype size = bytes.size();
    quint64 others = 0;
    qsizetype i = 0;
    for (; i + qsizetype(sizeof(quint64)) <= size; i += qsizetype(sizeof(quint64))) {
        quint64 word = 0;
        std::memcpy(&word, data + i, sizeof word);
        others |= word | ((word + kFromVt) & ~(word + kPastCr));
    }
    uchar tail = 0;
    for (; i < size; ++i)
        tail |= uchar((uchar(data[i]) >= 0x80) | (uchar(data[i] - '\v') <= uchar('\r' - '\v')));
    return (others & kHighBits) == 0 && tail == 0;
}

void buildRunError(ZUNOError *error, const QString &reason)
{
    ZUNOErrors::buildError(error, 1101, ZUNOCoreTaskObjectKey,
                           QStringLiteral("Unable to perform operation: '%1'").arg(reason));
}

// length, or one less where the first length characters would end inside a surrogate pair.
qsizetype withoutSplitPair(const QChar *chars, qsizetype length)
{
    return length > 1 && chars[length - 1].isHighSurrogate() ? length - 1 : length;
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
    m_output.clear();
    m_outputHead.clear();
    m_outputTail.clear();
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
        buildRunError(error, exception.description());
    } catch (const std::bad_alloc &) {
        // An output too large for memory (a line that never ends) ends the run, not the process.
        started = true;
        m_output.clear();
        m_lineBuffer.clear();
        buildRunError(error, QStringLiteral("Not enough memory for the output of %1").arg(m_commandPath));
    }
    if (!started)
        return QString();
    // Said over a failed status too: the caller must not take the text for the whole output.
    if (m_output.isCut())
        ZUNOErrors::buildError(error, 1101, ZUNOCoreTaskObjectKey, m_output.cutMessage(m_commandPath));
    return trimmedOutput();
}

QString ZUNOBaseTask::trimmedOutput()
{
    // Trimmed in place, the ends kept aside: a copy of a long output would cost as much
    // memory and time again.
    using ZUNOStringHelpers::isWhiteSpaceOrNewline;
    QString &text = m_output.text();
    qsizetype first = 0;
    qsizetype end = text.size();
    while (first < end && isWhiteSpaceOrNewline(text.at(first)))
        ++first;
    while (end > first && isWhiteSpaceOrNewline(text.at(end - 1)))
        --end;
    m_outputHead = text.left(first);
    m_outputTail = text.mid(end);
    text.truncate(end);
    text.remove(0, first);
    // Only a command that was not started gives a null string; no output is "".
    return text.isNull() ? QStringLiteral("") : text;
}

QString ZUNOBaseTask::outputText() const
{
    if (m_outputHead.isEmpty() && m_outputTail.isEmpty())
        return m_output.text();
    return m_outputHead + m_output.text() + m_outputTail;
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

void ZUNOBaseTask::waitForOutputServingEvents()
{
    // One pass of the caller's event loop, then a short wait that ends early when output
    // arrives, so timers and queued calls of the caller are served while the command runs.
    platform::RunLoop::runOnce();
    if (m_stdoutOpen || m_stderrOpen)
        waitForOutput(kWaitSliceMs);
}

void ZUNOBaseTask::flushNotifications()
{
    while (m_stdoutOpen || m_stderrOpen)
        waitForOutputServingEvents();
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
    ZUNOStreamDecoder &decoder = isStdout ? m_stdoutDecoder : m_stderrDecoder;
    if (data.isEmpty()) {
        // At end of file a character left unfinished is shown as U+FFFD rather than lost.
        const QString text = decoder.finish();
        if (!text.isEmpty())
            deliverText(stream, text, nullptr);
        if (isStdout)
            closeStdout();
        else
            closeStderr();
        return;
    }
    // Plain ASCII bytes with nothing carried over are one character each: they are widened
    // into a text kept from chunk to chunk (no allocation while no one else holds it). Their
    // line feeds, the only separator in them, are found in the bytes before any delegate
    // runs: data may lie in the reader's buffer, which a delegate that serves the event loop
    // could see refilled.
    if (!decoder.hasCarriedBytes() && isAsciiWithLineFeedsOnly(data)) {
        m_chunkText.resize(data.size());
        m_latin1.appendToBuffer(m_chunkText.data(), data);
        m_lineFeeds.clear();
        const char *bytes = data.constData();
        const char *end = bytes + data.size();
        for (const char *p = bytes; (p = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p))));
             ++p)
            m_lineFeeds.push_back(p - bytes);
        deliverText(stream, m_chunkText, &m_lineFeeds);
        return;
    }
    const QString text = decoder.decode(data);
    if (!text.isEmpty())
        deliverText(stream, text, nullptr);
}

void ZUNOBaseTask::deliverText(OutputStream stream, const QString &text,
                               const std::vector<qsizetype> *lineFeeds)
{
    if (m_delegate) {
        if (stream == OutputStream::Stdout)
            m_delegate->taskReceivedStdout(*this, text);
        else
            m_delegate->taskReceivedStderr(*this, text);
    }
    addToBuffer(text, lineFeeds);
}

void ZUNOBaseTask::addToBuffer(const QString &text, const std::vector<qsizetype> *lineFeeds)
{
    if (!m_noOutputAccumulation)
        m_output.append(text);
    // Both streams feed one line buffer in arrival order; every separator ends a line on
    // its own, and the tail after the last one waits for more text. The buffer keeps its
    // capacity between lines, so a delegate that keeps no line costs no allocation.
    const QChar *chars = text.constData();
    const qsizetype size = text.size();
    qsizetype start = 0;
    const auto endLineAt = [&](qsizetype end) {
        appendToLine(chars + start, end - start);
        deliverLine(m_lineBuffer);
        m_lineBuffer.truncate(0);
        start = end + 1;
    };
    if (lineFeeds) {
        for (const qsizetype end : *lineFeeds)
            endLineAt(end);
    } else {
        for (qsizetype end; (end = nextLineSeparator(chars, start, size)) < size;)
            endLineAt(end);
    }
    appendToLine(chars + start, size - start);
}

void ZUNOBaseTask::appendToLine(const QChar *chars, qsizetype size)
{
    // The buffer never holds more than the limit between calls: what goes past it leaves
    // as a piece of the line.
    while (m_lineBuffer.size() + size > m_lineLengthLimit) {
        const qsizetype take = std::max<qsizetype>(m_lineLengthLimit - m_lineBuffer.size(), 0);
        m_lineBuffer.append(chars, take);
        chars += take;
        size -= take;
        const qsizetype piece = withoutSplitPair(m_lineBuffer.constData(), m_lineBuffer.size());
        if (piece == m_lineBuffer.size()) {
            deliverLine(m_lineBuffer);
            m_lineBuffer.truncate(0);
            continue;
        }
        // The high half of a pair starts the next piece.
        const QChar high = m_lineBuffer.back();
        m_lineBuffer.truncate(piece);
        deliverLine(m_lineBuffer);
        m_lineBuffer.truncate(0);
        m_lineBuffer.append(high);
    }
    m_lineBuffer.append(chars, size);
}

void ZUNOBaseTask::deliverLine(const QString &line)
{
    if (m_delegate)
        m_delegate->taskReceivedLine(*this, line);
}

void ZUNOBaseTask::endRun()
{
    cleanupTask();
    if (m_stdoutOpen)
        closeStdout();
    if (m_stderrOpen)
        closeStderr();
    m_stdoutDecoder.reset();
    m_stderrDecoder.reset();
    m_chunkText = QString();
}

} // namespace zuno::core
