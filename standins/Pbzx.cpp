#include "standins/Pbzx.h"

#include <lzma.h>

namespace zuno::platform::standin {

namespace {

const QByteArray kMagic = QByteArrayLiteral("pbzx");
const QByteArray kXzMagic = QByteArrayLiteral("\xFD"
                                              "7zXZ\x00");
constexpr qsizetype kWordSize = 8;
// No chunk may decode to more than this: a stream that claims more is refused.
constexpr quint64 kMaxChunkOutput = 1ull << 30;

quint64 bigEndianWord(const QByteArray &data, qsizetype offset)
{
    quint64 value = 0;
    for (qsizetype i = 0; i < kWordSize; ++i)
        value = (value << 8) | quint8(data[offset + i]);
    return value;
}

bool decodeXz(const QByteArray &chunk, QByteArray *decoded, QString *reason)
{
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_stream_decoder(&stream, kMaxChunkOutput, 0) != LZMA_OK) {
        *reason = QStringLiteral("cannot start the xz decoder");
        return false;
    }
    stream.next_in = reinterpret_cast<const uint8_t *>(chunk.constData());
    stream.avail_in = size_t(chunk.size());
    char buffer[65536];
    lzma_ret result = LZMA_OK;
    while (result == LZMA_OK) {
        stream.next_out = reinterpret_cast<uint8_t *>(buffer);
        stream.avail_out = sizeof buffer;
        result = lzma_code(&stream, LZMA_FINISH);
        decoded->append(buffer, qsizetype(sizeof buffer - stream.avail_out));
    }
    lzma_end(&stream);
    if (result == LZMA_STREAM_END)
        return true;
    *reason = QStringLiteral("damaged xz chunk (code %1)").arg(int(result));
    return false;
}

} // namespace

bool isPbzx(const QByteArray &data)
{
    return data.startsWith(kMagic);
}

bool decodePbzx(const QByteArray &data, QByteArray *decoded, QString *reason)
{
    if (!isPbzx(data) || data.size() < kMagic.size() + kWordSize) {
        *reason = QStringLiteral("not a pbzx stream");
        return false;
    }
    qsizetype offset = kMagic.size() + kWordSize;
    while (offset < data.size()) {
        if (data.size() - offset < 2 * kWordSize) {
            *reason = QStringLiteral("pbzx chunk header cut short");
            return false;
        }
        const quint64 length = bigEndianWord(data, offset + kWordSize);
        offset += 2 * kWordSize;
        if (length > quint64(data.size() - offset)) {
            *reason = QStringLiteral("pbzx chunk cut short");
            return false;
        }
        const QByteArray chunk = data.mid(offset, qsizetype(length));
        offset += qsizetype(length);
        if (!chunk.startsWith(kXzMagic)) {
            decoded->append(chunk);
            continue;
        }
        if (!decodeXz(chunk, decoded, reason))
            return false;
    }
    return true;
}

} // namespace zuno::platform::standin
