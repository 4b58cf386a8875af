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
#include <bit>
#include <cstring>
#include <new>

namespace zuno::core {

namespace {

constexpr int kWaitSliceMs = 1;
// The plain ASCII bytes scanned for line feeds at a time: their offsets fit 16 bits.
constexpr qsizetype kScanPieceBytes = 16 * 1024;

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

// Where a block's separator bytes (0xFF each in mask, eight bytes a half, in memory order) lie;
// sets others when one of them is not a line feed.
[[gnu::always_inline]] inline quint16 *takeLineFeeds(const char *data, quint64 mask, qsizetype at,
                                                     quint16 *out, bool &others)
{
    for (mask &= 0x8080808080808080ull; mask != 0;) {
        qsizetype index = 0;
        if constexpr (std::endian::native == std::endian::little) {
            index = at + (std::countr_zero(mask) >> 3);
            mask &= mask - 1;
        } else {
            const int leading = std::countl_zero(mask);
            index = at + (leading >> 3);
            mask &= ~(quint64(1) << (63 - leading));
        }
        others |= data[index] != '\n';
        *out++ = quint16(index);
    }
    return out;
}

// Widens a piece of at most kScanPieceBytes into text, one character a byte, and finds its line
// feeds: writes their offsets to lineFeeds and answers how many, or -1 when a byte is 0x80 or
// more, or one of VT, FF and CR (0x0B to 0x0D), where text is not the piece's. One pass, sixteen
// bytes at a time in the compiler's portable vectors, with no call in the loop (a call made the
// compiler keep the vectors in memory): the bytes' high bits gather in one vector, and a block
// that holds any byte from LF to CR (one comparison) is looked at through its mask.
qsizetype scanPlainAsciiPiece(const char *data, qsizetype size, quint16 *lineFeeds, char16_t *text)
{
    AsciiBlock highBits{};
    bool others = false;
    quint16 *out = lineFeeds;
    qsizetype i = 0;
    for (; i + kAsciiBlockBytes <= size; i += kAsciiBlockBytes) {
        AsciiBlock block;
        std::memcpy(&block, data + i, sizeof block);
        highBits |= block;
        widenBlock(block, text + i);
        // 0xFF for each byte from LF (0x0A) to CR (0x0D).
        const AsciiBlock separators = AsciiBlock(AsciiBlock(block - '\n') < 4);
        quint64 halves[2];
        std::memcpy(halves, &separators, sizeof halves);
        if ((halves[0] | halves[1]) != 0) {
            out = takeLineFeeds(data, halves[0], i, out, others);
            out = takeLineFeeds(data, halves[1], i + 8, out, others);
        }
    }
    for (; i < size; ++i) {
        const uchar byte = uchar(data[i]);
        text[i] = byte;
        others |= byte >= 0x80 || (byte > '\n' && byte <= '\r');
        if (byte == '\n')
            *out++ = quint16(i);
    }
    quint64 high[2];
    std::memcpy(high, &highBits, sizeof high);
    if (others || ((high[0] | high[1]) & 0x8080808080808080ull) != 0)
        return -1;
    return out - lineFeeds;
}

// True when the bytes are ASCII without a line separator but the line feed, as nearly every
// output: their text, one character a byte, is then in text (room for every byte), and the
// indexes of their line feeds, where its lines end, in lineFeeds. Other bytes go through the
// decoder and the separator search instead.
bool widenPlainAscii(const QByteArray &bytes, char16_t *text, std::vector<qsizetype> &lineFeeds)
{
    lineFeeds.clear();
    quint16 found[kScanPieceBytes];
    for (qsizetype at = 0; at < bytes.size(); at += kScanPieceBytes) {
        const qsizetype count = scanPlainAsciiPiece(
            bytes.constData() + at, std::min(kScanPieceBytes, bytes.size() - at), found, text + at);
        if (count < 0)
            return false;
        for (qsizetype i = 0; i < count; ++i)
            lineFeeds.push_back(at + found[i]);
    }
    return true;
}

// Widens a line of plain ASCII bytes, sixteen at a time (the last sixteen may overlap the ones
// before): a line widened from its bytes, which stay in the cache, cost less than its copy from
// the chunk's text, twice their size.
void widenAscii(const char *from, qsizetype count, char16_t *to)
{
    if (count < kAsciiBlockBytes) {
        for (qsizetype i = 0; i < count; ++i)
            to[i] = uchar(from[i]);
        return;
    }
    const auto widenAt = [&](qsizetype at) {
        AsciiBlock block;
        std::memcpy(&block, from + at, sizeof block);
        widenBlock(block, to + at);
    };
    for (qsizetype i = 0; i + kAsciiBlockBytes <= count; i += kAsciiBlockBytes)
        widenAt(i);
    widenAt(count - kAsciiBlockBytes);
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
            deliverText(stream, text, {});
        if (isStdout)
            closeStdout();
        else
            closeStderr();
        return;
    }
    // Plain ASCII bytes with nothing carried over are one character each: they are widened
    // into a text kept from chunk to chunk (no allocation while no one else holds it), and
    // their line feeds, the only separator in them, found in the same pass. Each line is then
    // widened again from the bytes, so the bytes must stay as they are until the chunk's last
    // line is out: the reader's buffer is refilled by the task's own wait only, never while a
    // delegate runs.
    if (!decoder.hasCarriedBytes()) {
        m_chunkText.resize(data.size());
        if (widenPlainAscii(data, reinterpret_cast<char16_t *>(m_chunkText.data()), m_lineFeeds)) {
            deliverText(stream, m_chunkText, PlainAscii{data.constData(), &m_lineFeeds});
            return;
        }
    }
    const QString text = decoder.decode(data);
    if (!text.isEmpty())
        deliverText(stream, text, {});
}

void ZUNOBaseTask::deliverText(OutputStream stream, const QString &text, PlainAscii ascii)
{
    if (m_delegate) {
        if (stream == OutputStream::Stdout)
            m_delegate->taskReceivedStdout(*this, text);
        else
            m_delegate->taskReceivedStderr(*this, text);
    }
    addToBuffer(text, ascii);
}

void ZUNOBaseTask::addToBuffer(const QString &text, PlainAscii ascii)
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
        const qsizetype length = end - start;
        if (m_lineBuffer.isEmpty() && length <= m_lineLengthLimit) {
            // A whole line of this text: one copy, into a line kept for that use.
            if (ascii.bytes) {
                m_wholeLine.resize(length);
                widenAscii(ascii.bytes + start, length, reinterpret_cast<char16_t *>(m_wholeLine.data()));
            } else {
                m_wholeLine.setUnicode(chars + start, length);
            }
            if (m_delegate)
                m_delegate->taskReceivedLine(*this, m_wholeLine);
        } else {
            appendToLine(chars + start, length);
            deliverLine(m_lineBuffer);
            m_lineBuffer.truncate(0);
        }
        start = end + 1;
    };
    if (ascii.lineFeeds) {
        for (const qsizetype end : *ascii.lineFeeds)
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
    m_wholeLine = QString();
}

} // namespace zuno::core
