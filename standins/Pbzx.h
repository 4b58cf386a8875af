#pragma once
// The chunked payload form "pbzx": the magic "pbzx", a 64-bit big-endian flags word, then
// chunks of a 64-bit flags word, a 64-bit length and that many bytes: an xz stream when
// they start with the xz magic, stored bytes otherwise. The decoded chunks, joined, are
// the payload archive.

#include "packaging/format/CpioPayload.h"

#include <QByteArray>
#include <QString>
#include <memory>

namespace zuno::platform::standin {

inline const QByteArray PbzxMagic = QByteArrayLiteral("pbzx");

// Decodes a pbzx stream as it is read, a piece at a time: nothing holds a whole chunk, no
// chunk may decode to more than kMaxChunkOutput bytes, and the xz decoder may use at most
// kMaxDecoderMemory.
class PbzxReader {
public:
    static constexpr quint64 kMaxChunkOutput = 64ull << 20;
    static constexpr quint64 kMaxDecoderMemory = 256ull << 20;

    // source gives the stream from its start (the magic included); it must outlive the reader.
    explicit PbzxReader(const packaging::PayloadSource &source);
    ~PbzxReader();
    PbzxReader(const PbzxReader &) = delete;
    PbzxReader &operator=(const PbzxReader &) = delete;

    // The next decoded bytes, as a PayloadSource: 0 at the end, -1 with the error when the
    // stream is damaged, cut short, or a chunk decodes to too much.
    qint64 read(char *buffer, qint64 max, ZUNOError *error = nullptr);

private:
    struct Xz;
    qint64 fail(ZUNOError *error, const QString &reason);
    // Some bytes of the source: a stream that ends here is cut short.
    qint64 pull(char *buffer, qint64 max, ZUNOError *error);
    bool readFully(char *buffer, qint64 size, ZUNOError *error);
    // Reads the next chunk's header; false at the end of the stream or on an error (set).
    bool nextChunk(ZUNOError *error);
    qint64 readStored(char *buffer, qint64 max, ZUNOError *error);
    qint64 readXz(char *buffer, qint64 max, ZUNOError *error);
    // The next input of the xz chunk from the source.
    bool takeInput(ZUNOError *error);

    const packaging::PayloadSource &m_source;
    bool m_started = false;
    bool m_failed = false;
    quint64 m_chunkLeft = 0;   // the chunk's bytes not yet taken from the source
    quint64 m_chunkOutput = 0; // what the chunk has decoded to so far
    QByteArray m_head;         // the first bytes of a chunk, read to tell its kind
    qsizetype m_headAt = 0;
    std::unique_ptr<Xz> m_xz; // set while an xz chunk is decoded
};

} // namespace zuno::platform::standin
