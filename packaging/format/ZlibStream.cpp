/*
 * Compresses and expands zlib data, handing the output to a sink in pieces; compressed pieces are
 * at most 256 KiB. The deflater runs its own loop, while the inflater supplies single steps for
 * its base class to drive. The zlib state lives from constructor to destructor, so successive
 * calls continue one stream. The two functions at the end each wrap one whole stream for data held
 * in memory.
 */
#include "packaging/format/ZlibStream.h"

#include <climits>
#include <zlib.h>

namespace zuno::packaging {

namespace {

constexpr int kOutputChunk = 256 * 1024;

} // namespace

ZlibDeflater::ZlibDeflater() : m_stream(std::make_unique<z_stream_s>())
{
    deflateInit(m_stream.get(), Z_DEFAULT_COMPRESSION);
}

ZlibDeflater::~ZlibDeflater()
{
    deflateEnd(m_stream.get());
}

bool ZlibDeflater::feed(const char *data, qsizetype size, bool finish, const ByteSink &sink)
{
    QByteArray out(kOutputChunk, Qt::Uninitialized);
    m_stream->next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
    m_stream->avail_in = uInt(size);
    const int flush = finish ? Z_FINISH : Z_NO_FLUSH;
    int status = Z_OK;
    // A full output buffer means that zlib may hold more, so the round repeats: 600 KiB of output
    // from one call leaves as 256, 256 and 88. When finishing, the loop also goes on until
    // Z_STREAM_END, because the end of the stream is still due after the last input is taken.
    do {
        m_stream->next_out = reinterpret_cast<Bytef *>(out.data());
        m_stream->avail_out = uInt(out.size());
        status = deflate(m_stream.get(), flush);
        const qsizetype produced = out.size() - qsizetype(m_stream->avail_out);
        if (produced > 0 && !sink(out.constData(), produced))
            return false;
    } while (m_stream->avail_out == 0 || (finish && status != Z_STREAM_END));
    return true;
}

ZlibInflater::ZlibInflater(quint64 limit) : StreamInflater(limit), m_stream(std::make_unique<z_stream_s>())
{
    inflateInit(m_stream.get());
}

ZlibInflater::~ZlibInflater()
{
    inflateEnd(m_stream.get());
}

bool ZlibInflater::step(const char *in, qsizetype inSize, qsizetype *consumed, char *out, qsizetype outSize,
                        qsizetype *written, bool *ended)
{
    // zlib counts in uInt; a larger piece is taken in part.
    const uInt inTaken = uInt(qMin<qsizetype>(inSize, UINT_MAX));
    const uInt outGiven = uInt(qMin<qsizetype>(outSize, UINT_MAX));
    m_stream->next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in));
    m_stream->avail_in = inTaken;
    m_stream->next_out = reinterpret_cast<Bytef *>(out);
    m_stream->avail_out = outGiven;
    const int status = inflate(m_stream.get(), Z_NO_FLUSH);
    *consumed = qsizetype(inTaken - m_stream->avail_in);
    *written = qsizetype(outGiven - m_stream->avail_out);
    *ended = status == Z_STREAM_END;
    // Z_BUF_ERROR: no progress was possible, which more input or room ends.
    return status == Z_OK || status == Z_STREAM_END || status == Z_BUF_ERROR;
}

bool inflateExactly(const QByteArray &data, quint64 size, QByteArray *out, QString *reason)
{
    // The size is the limit against too much output; the check after feed() catches too little, or
    // a stream without its end. Output is appended as it comes, so out may hold part of the data
    // after a failure.
    ZlibInflater inflater(size);
    const ByteSink append = [out](const char *bytes, qsizetype length) {
        out->append(bytes, length);
        return true;
    };
    if (!inflater.feed(data.constData(), data.size(), append, reason))
        return false;
    if (!inflater.finished() || inflater.produced() != size) {
        *reason = QStringLiteral("compressed data shorter than its stated size");
        return false;
    }
    return true;
}

QByteArray deflateAll(const QByteArray &data)
{
    QByteArray out;
    ZlibDeflater deflater;
    // This sink never stops the stream, so the answer of feed() has nothing to tell.
    deflater.feed(data.constData(), data.size(), true, [&out](const char *bytes, qsizetype length) {
        out.append(bytes, length);
        return true;
    });
    return out;
}

} // namespace zuno::packaging
