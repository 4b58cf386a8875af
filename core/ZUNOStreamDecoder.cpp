#include "core/ZUNOStreamDecoder.h"

namespace zuno::core {

namespace {

// The number of bytes at the end of bytes that start a UTF-8 character without finishing it.
qsizetype incompleteUtf8Tail(const QByteArray &bytes)
{
    const qsizetype size = bytes.size();
    for (qsizetype back = 1; back <= 3 && back <= size; ++back) {
        const uchar byte = uchar(bytes.at(size - back));
        if ((byte & 0xC0) == 0x80)
            continue;
        const qsizetype needed = (byte & 0xE0) == 0xC0   ? 2
                                 : (byte & 0xF0) == 0xE0 ? 3
                                 : (byte & 0xF8) == 0xF0 ? 4
                                                         : 1;
        return needed > back ? back : 0;
    }
    return 0;
}

} // namespace

QString ZUNOStreamDecoder::decode(const QByteArray &chunk)
{
    const QByteArray bytes = m_carry.isEmpty() ? chunk : m_carry + chunk;
    const qsizetype tail = incompleteUtf8Tail(bytes);
    // A deep copy: chunk may point into the reader's buffer, which the next read reuses.
    m_carry = QByteArray(bytes.constData() + bytes.size() - tail, tail);
    return QString::fromUtf8(bytes.constData(), bytes.size() - tail);
}

QString ZUNOStreamDecoder::finish()
{
    if (m_carry.isEmpty())
        return QString();
    m_carry.clear();
    return QString(QChar::ReplacementCharacter);
}

} // namespace zuno::core
