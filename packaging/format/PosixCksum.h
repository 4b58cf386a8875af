#pragma once
// The checksum of the POSIX cksum utility: a CRC-32 (polynomial 0x04C11DB7, most
// significant bit first) over the bytes and then the byte count, inverted. Bills of
// materials store it for every file and link.

#include <QByteArray>
#include <QtGlobal>

namespace zuno::packaging {

class PosixCksum {
public:
    void update(const char *data, qsizetype size);
    void update(const QByteArray &data) { update(data.constData(), data.size()); }
    // The checksum of everything passed to update().
    quint32 value() const;

private:
    quint32 m_crc = 0;
    quint64 m_length = 0;
};

} // namespace zuno::packaging
