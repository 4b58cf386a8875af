/*
 * Computes the checksum byte by byte through a table built at compile time. update() carries the
 * remainder and the byte count between calls; value() finishes on a copy, so more data may follow.
 */
#include "packaging/format/PosixCksum.h"

#include <array>

namespace zuno::packaging {

namespace {

constexpr std::array<quint32, 256> makeTable()
{
    std::array<quint32, 256> table{};
    for (quint32 i = 0; i < 256; ++i) {
        quint32 crc = i << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
        table[i] = crc;
    }
    return table;
}

constexpr std::array<quint32, 256> kTable = makeTable();

quint32 step(quint32 crc, quint8 byte)
{
    return (crc << 8) ^ kTable[(crc >> 24) ^ byte];
}

} // namespace

void PosixCksum::update(const char *data, qsizetype size)
{
    for (qsizetype i = 0; i < size; ++i)
        m_crc = step(m_crc, quint8(data[i]));
    m_length += quint64(size);
}

quint32 PosixCksum::value() const
{
    // The length follows the data, least significant byte first, without its leading zeros.
    quint32 crc = m_crc;
    // A length of 0x0102 feeds 0x02, then 0x01; zero feeds nothing, so no data gives 0xFFFFFFFF.
    for (quint64 length = m_length; length != 0; length >>= 8)
        crc = step(crc, quint8(length & 0xFF));
    return ~crc;
}

} // namespace zuno::packaging
