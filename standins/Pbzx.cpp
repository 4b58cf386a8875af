/*
 * Turns a chunked pbzx stream into plain payload bytes on demand. Each read() is served by the
 * current chunk, either copied from the source or run through liblzma, and moves on to the next
 * chunk header once that chunk is used up. The chunk's remaining length, its first bytes and the
 * decoder are shared state that tells read() which path to take. An error is sticky: after it,
 * read() answers only -1.
 */
#include "standins/Pbzx.h"
#include "packaging/format/PackageFormatError.h"

#include <lzma.h>

namespace zuno::platform::standin {

namespace {

const QByteArray kXzMagic = QByteArrayLiteral("\xFD"
                                              "7zXZ\x00");
constexpr qint64 kWordSize = 8;
constexpr qint64 kXzInputSize = 64 * 1024;

// The cast to quint8 keeps bytes from 0x80 up from being sign-extended over the higher bits. The
// bytes 00 00 00 00 01 00 00 00 give 16777216.
quint64 bigEndianWord(const char *bytes)
{
    quint64 value = 0;
    for (qint64 i = 0; i < kWordSize; ++i)
        value = (value << 8) | quint8(bytes[i]);
    return value;
}

} // namespace

struct PbzxReader::Xz {
    lzma_stream stream = LZMA_STREAM_INIT;
    // Left uninitialized because the decoder sees only the bytes that takeInput() has counted in
    // avail_in.
    QByteArray input = QByteArray(kXzInputSize, Qt::Uninitialized);
    ~Xz() { lzma_end(&stream); }
};

PbzxReader::PbzxReader(const packaging::PayloadSource &source) : m_source(source) {}

// Defined here, where Xz is complete, since the unique_ptr has to be able to delete it.
PbzxReader::~PbzxReader() = default;

qint64 PbzxReader::fail(ZUNOError *error, const QString &reason)
{
    m_failed = true;
    packaging::formatError(error, packaging::PackageFormatMalformed, reason);
    return -1;
}

// For use only where more bytes are due, so a source answering 0 becomes an error here. A negative
// answer is passed on with the error left to the source.
qint64 PbzxReader::pull(char *buffer, qint64 max, ZUNOError *error)
{
    const qint64 got = m_source(buffer, max, error);
    if (got == 0)
        return fail(error, QStringLiteral("pbzx chunk cut short"));
    m_failed = got < 0;
    return got;
}

bool PbzxReader::readFully(char *buffer, qint64 size, ZUNOError *error)
{
    for (qint64 done = 0; done < size;) {
        const qint64 got = pull(buffer + done, size - done, error);
        if (got < 0)
            return false;
        done += got;
    }
    return true;
}

bool PbzxReader::nextChunk(ZUNOError *error)
{
    m_xz.reset();
    char header[2 * kWordSize];
    // One byte is read on its own because only here, between chunks, may the stream end. Once that
    // byte has arrived, the rest of the header must follow.
    const qint64 got = m_source(header, 1, error);
    if (got <= 0) {
        m_failed = got < 0;
        return false;
    }
    if (!readFully(header + 1, sizeof header - 1, error))
        return false;
    // The length is the second word of the header; the flags word before it is not used.
    m_chunkLeft = bigEndianWord(header + kWordSize);
    m_chunkOutput = 0;
    // A chunk shorter than the magic gives a shorter head: a length of 4 reads 4 bytes, which
    // cannot match and are stored data. A length of 0 leaves nothing to serve, and read() goes on
    // to the next chunk.
    m_head.resize(qsizetype(qMin<quint64>(m_chunkLeft, quint64(kXzMagic.size()))));
    m_headAt = 0;
    if (!readFully(m_head.data(), m_head.size(), error))
        return false;
    m_chunkLeft -= quint64(m_head.size());
    if (!m_head.startsWith(kXzMagic))
        return true;
    m_xz = std::make_unique<Xz>();
    if (lzma_stream_decoder(&m_xz->stream, kMaxDecoderMemory, 0) != LZMA_OK) {
        fail(error, QStringLiteral("cannot start the xz decoder"));
        return false;
    }
    // The head is already taken from the source, so it becomes the decoder's first input. The
    // decoder points into m_head, which must not change until that input is used; marking it as
    // served keeps readStored() from giving it out again.
    m_xz->stream.next_in = reinterpret_cast<const uint8_t *>(m_head.constData());
    m_xz->stream.avail_in = size_t(m_head.size());
    m_headAt = m_head.size();
    return true;
}

qint64 PbzxReader::readStored(char *buffer, qint64 max, ZUNOError *error)
{
    if (m_headAt < m_head.size()) {
        const qint64 given = qMin<qint64>(max, m_head.size() - m_headAt);
        memcpy(buffer, m_head.constData() + m_headAt, size_t(given));
        m_headAt += given;
        return given;
    }
    // The minimum is taken unsigned, before narrowing, so a huge length in the header cannot turn
    // into a negative size.
    const qint64 got = pull(buffer, qint64(qMin<quint64>(m_chunkLeft, quint64(max))), error);
    if (got > 0)
        m_chunkLeft -= quint64(got);
    return got;
}

qint64 PbzxReader::readXz(char *buffer, qint64 max, ZUNOError *error)
{
    lzma_stream &stream = m_xz->stream;
    stream.next_out = reinterpret_cast<uint8_t *>(buffer);
    stream.avail_out = size_t(max);
    bool ended = false;
    // Goes on until there is some output or the xz stream ends, as the decoder may take input for
    // a while without producing anything.
    while (!ended && stream.avail_out == size_t(max)) {
        if (stream.avail_in == 0 && m_chunkLeft > 0 && !takeInput(error))
            return -1;
        // LZMA_FINISH tells the decoder that no input will follow. If the xz stream is incomplete
        // by then, liblzma soon reports an error instead of waiting for more, which ends the loop.
        const lzma_ret result = lzma_code(&stream, m_chunkLeft == 0 ? LZMA_FINISH : LZMA_RUN);
        ended = result == LZMA_STREAM_END;
        if (!ended && result != LZMA_OK)
            return fail(error, QStringLiteral("damaged xz chunk (code %1)").arg(int(result)));
    }
    // Counted before the reset below, which destroys the stream that this reads from.
    const qint64 produced = max - qint64(stream.avail_out);
    if (ended) {
        // What follows the xz stream inside its chunk is no part of the payload.
        while (m_chunkLeft > 0) {
            if (!takeInput(error))
                return -1;
        }
        m_xz.reset();
    }
    return produced;
}

bool PbzxReader::takeInput(ZUNOError *error)
{
    // Replaces the whole input buffer, so it may be called only when the old input is used up or,
    // after the end of the xz stream, no longer wanted.
    const qint64 got =
        pull(m_xz->input.data(), qint64(qMin<quint64>(m_chunkLeft, quint64(m_xz->input.size()))), error);
    if (got < 0)
        return false;
    m_chunkLeft -= quint64(got);
    m_xz->stream.next_in = reinterpret_cast<const uint8_t *>(m_xz->input.constData());
    m_xz->stream.avail_in = size_t(got);
    return true;
}

qint64 PbzxReader::read(char *buffer, qint64 max, ZUNOError *error)
{
    if (m_failed)
        return -1;
    if (!m_started) {
        char header[4 + kWordSize];
        if (!readFully(header, sizeof header, error))
            return -1;
        if (!QByteArray(header, sizeof header).startsWith(PbzxMagic))
            return fail(error, QStringLiteral("not a pbzx stream"));
        m_started = true;
    }
    for (;;) {
        // A result of 0 from a chunk is not the end, for instance when an xz stream finishes
        // without further output; only nextChunk() finding no more chunks ends the payload.
        qint64 got = 0;
        if (m_xz)
            got = readXz(buffer, max, error);
        else if (m_headAt < m_head.size() || m_chunkLeft > 0)
            got = readStored(buffer, max, error);
        else if (!nextChunk(error))
            return m_failed ? -1 : 0;
        if (got < 0)
            return -1;
        // Counted per chunk from the bytes really decoded, not from the header. Exactly 67108864
        // bytes still pass; one more fails.
        m_chunkOutput += quint64(got);
        if (m_chunkOutput > kMaxChunkOutput)
            return fail(error,
                        QStringLiteral("pbzx chunk decodes to more than %1 bytes").arg(kMaxChunkOutput));
        if (got > 0)
            return got;
    }
}

} // namespace zuno::platform::standin
