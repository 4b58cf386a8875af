#pragma once
// zlib streams (RFC 1950) fed chunk by chunk, their output handed to a sink: the "gzip"
// encoding of xar file data and the compression of a xar table of contents.

#include "packaging/format/StreamInflater.h"

#include <QByteArray>
#include <QString>
#include <memory>

struct z_stream_s;

namespace zuno::packaging {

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

class ZlibInflater : public StreamInflater {
public:
    // The stream may give at most limit bytes.
    explicit ZlibInflater(quint64 limit);
    ~ZlibInflater() override;

protected:
    bool step(const char *in, qsizetype inSize, qsizetype *consumed, char *out, qsizetype outSize,
              qsizetype *written, bool *ended) override;

private:
    std::unique_ptr<z_stream_s> m_stream;
};

// The whole of data inflated, which must be a complete stream of exactly size bytes.
bool inflateExactly(const QByteArray &data, quint64 size, QByteArray *out, QString *reason);

// data as one complete zlib stream.
QByteArray deflateAll(const QByteArray &data);

} // namespace zuno::packaging
