#include "packaging/format/ZlibStream.h"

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

ZlibInflater::ZlibInflater(quint64 limit) : m_stream(std::make_unique<z_stream_s>()), m_limit(limit)
{
    inflateInit(m_stream.get());
}

ZlibInflater::~ZlibInflater()
{
    inflateEnd(m_stream.get());
}

bool ZlibInflater::feed(const char *data, qsizetype size, const ByteSink &sink, QString *reason)
{
    if (m_finished && size > 0) {
        *reason = QStringLiteral("data after the end of the compressed stream");
        return false;
    }
    QByteArray out(kOutputChunk, Qt::Uninitialized);
    m_stream->next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
    m_stream->avail_in = uInt(size);
    while (!m_finished && (m_stream->avail_in > 0 || m_stream->avail_out == 0)) {
        m_stream->next_out = reinterpret_cast<Bytef *>(out.data());
        m_stream->avail_out = uInt(out.size());
        const int status = inflate(m_stream.get(), Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
            *reason = QStringLiteral("damaged compressed data");
            return false;
        }
        const qsizetype produced = out.size() - qsizetype(m_stream->avail_out);
        m_produced += quint64(produced);
        if (m_produced > m_limit) {
            *reason = QStringLiteral("compressed data larger than its stated size");
            return false;
        }
        if (produced > 0 && !sink(out.constData(), produced)) {
            *reason = QStringLiteral("output stopped");
            return false;
        }
        m_finished = status == Z_STREAM_END;
        if (status == Z_BUF_ERROR)
            break;
    }
    if (m_finished && m_stream->avail_in > 0) {
        *reason = QStringLiteral("data after the end of the compressed stream");
        return false;
    }
    return true;
}

bool inflateExactly(const QByteArray &data, quint64 size, QByteArray *out, QString *reason)
{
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
    deflater.feed(data.constData(), data.size(), true, [&out](const char *bytes, qsizetype length) {
        out.append(bytes, length);
        return true;
    });
    return out;
}

} // namespace zuno::packaging
