/*
 * Drives the step() of a derived decoder and keeps the rules common to them: output stays within
 * the limit and no input may follow the stream's end. decode() makes one step into the caller's
 * buffer; feed() repeats it over one piece of input. The end flag and the count last between
 * calls, so a stream may arrive in pieces.
 */
#include "packaging/format/StreamInflater.h"

namespace zuno::packaging {

namespace {

// What one step of feed() hands its sink at most.
constexpr qsizetype kInflaterOutputChunk = 256 * 1024;

bool failInflating(QString *reason, const QString &text)
{
    *reason = text;
    return false;
}

} // namespace

qint64 StreamInflater::decode(const char *in, qsizetype inSize, qsizetype *consumed, char *out,
                              qsizetype outSize, QString *reason)
{
    *consumed = 0;
    qsizetype written = 0;
    bool ended = false;
    if (!m_finished && !step(in, inSize, consumed, out, outSize, &written, &ended)) {
        failInflating(reason, QStringLiteral("damaged compressed data"));
        return -1;
    }
    m_produced += quint64(written);
    // Checked after the step, so out may already hold surplus bytes, which the caller must drop.
    if (m_produced > m_limit) {
        failInflating(reason, QStringLiteral("compressed data larger than its stated size"));
        return -1;
    }
    m_finished = m_finished || ended;
    // Once finished, step() is skipped and *consumed stays 0, so further input fails here.
    if (m_finished && *consumed < inSize) {
        failInflating(reason, QStringLiteral("data after the end of the compressed stream"));
        return -1;
    }
    return written;
}

bool StreamInflater::feed(const char *data, qsizetype size, const ByteSink &sink, QString *reason)
{
    QByteArray out(kInflaterOutputChunk, Qt::Uninitialized);
    qsizetype at = 0;
    for (;;) {
        qsizetype consumed = 0;
        const qint64 written = decode(data + at, size - at, &consumed, out.data(), out.size(), reason);
        if (written < 0)
            return false;
        at += consumed;
        if (written > 0 && !sink(out.constData(), written))
            return failInflating(reason, QStringLiteral("output stopped"));
        // No progress: the input is used up (or the stream ended).
        if (written == 0 && consumed == 0)
            break;
    }
    if (at < size)
        return failInflating(reason, QStringLiteral("damaged compressed data"));
    return true;
}

} // namespace zuno::packaging
