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
#include <algorithm>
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

// Sixteen ASCII bytes and the sixteen characters they widen to, in the compiler's portable vectors.
using AsciiBlock = unsigned char __attribute__((vector_size(16)));
using WideBlock = char16_t __attribute__((vector_size(32)));
constexpr qsizetype kAsciiBlockBytes = sizeof(AsciiBlock);

// Widens one block into sixteen characters at to.
[[gnu::always_inline]] inline void widenBlock(const AsciiBlock &block, char16_t *to)
{
    const WideBlock chars = __builtin_convertvector(block, WideBlock);
    std::memcpy(to, &chars, sizeof chars);
}

// Widens bytes into to, one character a byte, sixteen at a time in the compiler's portable
// vectors (the last sixteen may overlap the ones before), with no call in the loop (a call made
// the compiler keep the vectors in memory), and answers whether they were plain ASCII, with no
// line separator but the line feed: no byte of 0x80 or more, none of VT, FF and CR. Where they
// were not, to holds no text of theirs.
[[gnu::always_inline]] inline bool widenPlainAscii(const char *from, qsizetype count, char16_t *to)
{
    if (count < kAsciiBlockBytes) {
        bool plain = true;
        for (qsizetype i = 0; i < count; ++i) {
            const uchar byte = uchar(from[i]);
            to[i] = byte;
            plain &= byte < 0x80 && uchar(byte - '\v') >= 3;
        }
        return plain;
    }
    // 0x80 in a byte of either vector for a byte that is not plain.
    AsciiBlock highBits{};
    AsciiBlock separators{};
    const auto widenAt = [&](qsizetype at) {
        AsciiBlock block;
        std::memcpy(&block, from + at, sizeof block);
        highBits |= block;
        // 0xFF for each byte from VT (0x0B) to CR (0x0D).
        separators |= AsciiBlock(AsciiBlock(block - '\v') < 3);
        widenBlock(block, to + at);
    };
    for (qsizetype i = 0; i + kAsciiBlockBytes <= count; i += kAsciiBlockBytes)
        widenAt(i);
    widenAt(count - kAsciiBlockBytes);
    const AsciiBlock notPlain = (highBits | separators) & 0x80;
    quint64 halves[2];
    std::memcpy(halves, &notPlain, sizeof halves);
    return (halves[0] | halves[1]) == 0;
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
            deliverText(stream, text);
        if (isStdout)
            closeStdout();
        else
            closeStderr();
        return;
    }
    // Plain ASCII bytes with nothing carried over are one character each, and their lines end at
    // their line feeds, the only separator in them. Each line is widened from the bytes, so the
    // bytes must stay as they are until the chunk's last line is out: the reader's buffer is
    // refilled by the task's own wait only, never while a delegate runs.
    qsizetype taken = 0;
    if (!decoder.hasCarriedBytes()) {
        if (chunkTextRead(stream)) {
            // The chunk's text is made in a text kept from chunk to chunk (no allocation while
            // no one else holds it), and its lines follow it.
            m_chunkText.resize(data.size());
            if (widenPlainAscii(data.constData(), data.size(),
                                reinterpret_cast<char16_t *>(m_chunkText.data()))) {
                deliverChunk(stream, m_chunkText);
                takeAsciiLines(data.constData(), data.size());
                return;
            }
        } else {
            // No one reads the chunk's text (the task keeps no output, the delegate takes lines
            // only): the lines alone are made, each in one pass over its bytes while they are in
            // the cache, and the rest of the chunk from a line that is not plain ASCII goes
            // through the decoder.
            taken = takeAsciiLines(data.constData(), data.size());
            if (taken == data.size())
                return;
        }
    }
    const QString text = decoder.decode(
        taken == 0 ? data : QByteArray::fromRawData(data.constData() + taken, data.size() - taken));
    if (!text.isEmpty())
        deliverText(stream, text);
}

bool ZUNOBaseTask::chunkTextRead(OutputStream stream) const
{
    if (!m_noOutputAccumulation)
        return true;
    if (!m_delegate)
        return false;
    return stream == OutputStream::Stdout ? m_delegate->readsStdoutChunks() : m_delegate->readsStderrChunks();
}

void ZUNOBaseTask::deliverText(OutputStream stream, const QString &text)
{
    deliverChunk(stream, text);
    splitLines(text);
}

void ZUNOBaseTask::deliverChunk(OutputStream stream, const QString &text)
{
    if (m_delegate) {
        if (stream == OutputStream::Stdout)
            m_delegate->taskReceivedStdout(*this, text);
        else
            m_delegate->taskReceivedStderr(*this, text);
    }
    if (!m_noOutputAccumulation)
        m_output.append(text);
}

// Both streams feed one line buffer in arrival order; every separator ends a line on its own,
// and the tail after the last one waits for more text. The buffer keeps its capacity between
// lines, so a delegate that keeps no line costs no allocation.
void ZUNOBaseTask::splitLines(const QString &text)
{
    const QChar *chars = text.constData();
    const qsizetype size = text.size();
    qsizetype start = 0;
    for (qsizetype end; (end = nextLineSeparator(chars, start, size)) < size; start = end + 1)
        endLine(chars + start, end - start);
    appendToLine(chars + start, size - start);
}

qsizetype ZUNOBaseTask::takeAsciiLines(const char *bytes, qsizetype size)
{
    qsizetype start = 0;
    while (start < size) {
        const auto *feed = static_cast<const char *>(std::memchr(bytes + start, '\n', size_t(size - start)));
        if (!feed)
            return appendAsciiToLine(bytes + start, size - start) ? size : start;
        const qsizetype length = feed - (bytes + start);
        if (m_lineBuffer.isEmpty() && length <= m_lineLengthLimit) {
            // Nearly every line, and the reader's cost per line: held whole by the bytes, it is
            // widened into the line kept for that use, sized only when its length changes (data()
            // gives it memory of its own when a delegate kept the last one).
            if (m_wholeLine.size() != length)
                m_wholeLine.resize(length);
            if (!widenPlainAscii(bytes + start, length, reinterpret_cast<char16_t *>(m_wholeLine.data())))
                return start;
            if (m_delegate)
                m_delegate->taskReceivedLine(*this, m_wholeLine);
        } else {
            if (!appendAsciiToLine(bytes + start, length))
                return start;
            deliverLine(m_lineBuffer);
            m_lineBuffer.truncate(0);
        }
        start += length + 1;
    }
    return size;
}

void ZUNOBaseTask::endLine(const QChar *chars, qsizetype length)
{
    if (m_lineBuffer.isEmpty() && length <= m_lineLengthLimit) {
        // A whole line of this text: one copy, into a line kept for that use.
        m_wholeLine.setUnicode(chars, length);
        deliverLine(m_wholeLine);
        return;
    }
    appendToLine(chars, length);
    deliverLine(m_lineBuffer);
    m_lineBuffer.truncate(0);
}

bool ZUNOBaseTask::appendAsciiToLine(const char *bytes, qsizetype size)
{
    if (size == 0)
        return true;
    // Widened where whole lines are, which holds no line between two of them.
    m_wholeLine.resize(size);
    if (!widenPlainAscii(bytes, size, reinterpret_cast<char16_t *>(m_wholeLine.data())))
        return false;
    appendToLine(m_wholeLine.constData(), size);
    return true;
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
    m_wholeLine = QString();
}

} // namespace zuno::core
