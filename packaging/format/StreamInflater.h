#pragma once
// A compressed stream decoded piece by piece, never giving more than a stated number of bytes:
// the common part of the decoders of xar file data (zlib for "gzip", bzip2).

#include <QByteArray>
#include <QString>
#include <functional>

namespace zuno::packaging {

// Receives output bytes; answers false to stop the stream.
using ByteSink = std::function<bool(const char *data, qsizetype size)>;

class StreamInflater {
public:
    // The stream may give at most limit bytes.
    explicit StreamInflater(quint64 limit) : m_limit(limit) {}
    virtual ~StreamInflater() = default;
    StreamInflater(const StreamInflater &) = delete;
    StreamInflater &operator=(const StreamInflater &) = delete;

    // Decodes what it can of in (inSize bytes) into out, which takes at most outSize: the
    // count written, with the input taken in *consumed. 0 with nothing taken when it needs
    // more input, or after the stream's end. -1 with the reason when the data is damaged,
    // gives more than the limit or goes on after the stream's end.
    qint64 decode(const char *in, qsizetype inSize, qsizetype *consumed, char *out, qsizetype outSize,
                  QString *reason);
    // Decodes all of data into sink; false with the reason as decode gives it, or when the
    // sink stopped it.
    bool feed(const char *data, qsizetype size, const ByteSink &sink, QString *reason);
    // true once the stream's end was read.
    bool finished() const { return m_finished; }
    quint64 produced() const { return m_produced; }

protected:
    // One step of the decoder over in and out: false when the data is damaged; *ended once
    // the stream's end was read.
    virtual bool step(const char *in, qsizetype inSize, qsizetype *consumed, char *out, qsizetype outSize,
                      qsizetype *written, bool *ended) = 0;

private:
    quint64 m_limit;
    quint64 m_produced = 0;
    bool m_finished = false;
};

} // namespace zuno::packaging
