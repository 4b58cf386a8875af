#pragma once
// zlib streams (RFC 1950) fed chunk by chunk, their output handed to a sink: the "gzip"
// encoding of xar file data and the compression of a xar table of contents.

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

struct z_stream_s;

namespace zuno::packaging {

// Receives output bytes; answers false to stop the stream.
using ByteSink = std::function<bool(const char *data, qsizetype size)>;

class ZlibDeflater {
public:
    ZlibDeflater();
    ~ZlibDeflater();
    ZlibDeflater(const ZlibDeflater &) = delete;
    ZlibDeflater &operator=(const ZlibDeflater &) = delete;

    // Compresses data into sink; finish ends the stream. false when the sink stopped it.
    bool feed(const char *data, qsizetype size, bool finish, const ByteSink &sink);

private:
    std::unique_ptr<z_stream_s> m_stream;
};

class ZlibInflater {
public:
    // The stream may give at most limit bytes.
    explicit ZlibInflater(quint64 limit);
    ~ZlibInflater();
    ZlibInflater(const ZlibInflater &) = delete;
    ZlibInflater &operator=(const ZlibInflater &) = delete;

    // Decompresses data into sink. false with the reason when the data is no zlib stream,
    // gives more than the limit, goes on after the stream's end, or the sink stopped it.
    bool feed(const char *data, qsizetype size, const ByteSink &sink, QString *reason);
    // true once the stream's end was read.
    bool finished() const { return m_finished; }
    quint64 produced() const { return m_produced; }

private:
    std::unique_ptr<z_stream_s> m_stream;
    quint64 m_limit;
    quint64 m_produced = 0;
    bool m_finished = false;
};

// The whole of data inflated, which must be a complete stream of exactly size bytes.
bool inflateExactly(const QByteArray &data, quint64 size, QByteArray *out, QString *reason);

// data as one complete zlib stream.
QByteArray deflateAll(const QByteArray &data);

} // namespace zuno::packaging
