#pragma once
// The chunked payload form "pbzx": the magic "pbzx", a 64-bit big-endian flags word, then
// chunks of a 64-bit flags word, a 64-bit length and that many bytes: an xz stream when
// they start with the xz magic, stored bytes otherwise. The decoded chunks, joined, are
// the payload archive.

#include <QByteArray>
#include <QString>

namespace zuno::platform::standin {

bool isPbzx(const QByteArray &data);

// The joined chunks of data; false with the reason when a chunk is cut short or an xz
// stream is damaged.
bool decodePbzx(const QByteArray &data, QByteArray *decoded, QString *reason);

} // namespace zuno::platform::standin
