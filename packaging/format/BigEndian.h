#pragma once
// Big-endian integers in byte buffers, as the xar header and bills of materials store them.

#include <QByteArray>
#include <QtEndian>

namespace zuno::packaging::BigEndian {

template <typename T> void append(QByteArray &out, T value)
{
    char bytes[sizeof(T)];
    qToBigEndian(value, bytes);
    out.append(bytes, sizeof(T));
}

// The value at offset; the caller has checked that sizeof(T) bytes are there.
template <typename T> T read(const QByteArray &in, qsizetype offset)
{
    return qFromBigEndian<T>(in.constData() + offset);
}

// Overwrites the value at offset of a buffer already long enough.
template <typename T> void put(QByteArray &out, qsizetype offset, T value)
{
    qToBigEndian(value, out.data() + offset);
}

} // namespace zuno::packaging::BigEndian
