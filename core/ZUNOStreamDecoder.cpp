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

bool inRange(uchar byte, uchar low, uchar high)
{
    return byte >= low && byte <= high;
}

// The length of the well-formed UTF-8 character at bytes[0, size), or 0 when there is none
// (the ranges of the Unicode standard's table of well-formed byte sequences).
qsizetype utf8CharacterLength(const uchar *bytes, qsizetype size)
{
    const uchar lead = bytes[0];
    if (lead < 0x80)
        return 1;
    qsizetype length = 0;
    uchar low = 0x80;
    uchar high = 0xBF;
    if (inRange(lead, 0xC2, 0xDF)) {
        length = 2;
    } else if (inRange(lead, 0xE0, 0xEF)) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (inRange(lead, 0xF0, 0xF4)) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    }
    if (length == 0 || size < length || !inRange(bytes[1], low, high))
        return 0;
    for (qsizetype i = 2; i < length; ++i) {
        if (!inRange(bytes[i], 0x80, 0xBF))
            return 0;
    }
    return length;
}

// UTF-8 runs decoded as they are, every other byte as its Latin-1 character.
QString decodeWithLatin1Bytes(const char *bytes, qsizetype size)
{
    const auto *data = reinterpret_cast<const uchar *>(bytes);
    QString text;
    qsizetype runStart = 0;
    qsizetype i = 0;
    while (i < size) {
        const qsizetype length = utf8CharacterLength(data + i, size - i);
        if (length > 0) {
            i += length;
            continue;
        }
        text += QString::fromUtf8(bytes + runStart, i - runStart);
        text += QChar(data[i]);
        runStart = ++i;
    }
    text += QString::fromUtf8(bytes + runStart, size - runStart);
    return text;
}

} // namespace

QString ZUNOStreamDecoder::decode(const QByteArray &chunk)
{
    const QByteArray bytes = m_carry.isEmpty() ? chunk : m_carry + chunk;
    const qsizetype tail = incompleteUtf8Tail(bytes);
    // A deep copy: chunk may point into the reader's buffer, which the next read reuses.
    m_carry = QByteArray(bytes.constData() + bytes.size() - tail, tail);
    return decodeComplete(bytes.constData(), bytes.size() - tail);
}

QString ZUNOStreamDecoder::decodeComplete(const char *bytes, qsizetype size) const
{
    QString text = QString::fromUtf8(bytes, size);
    if (m_invalidBytes == InvalidBytes::Replacement || !text.contains(QChar::ReplacementCharacter))
        return text;
    // Invalid bytes, or a U+FFFD that the stream itself holds: the slow way, byte by byte.
    return decodeWithLatin1Bytes(bytes, size);
}

QString ZUNOStreamDecoder::finish()
{
    if (m_carry.isEmpty())
        return QString();
    const QByteArray carried = m_carry;
    m_carry.clear();
    if (m_invalidBytes == InvalidBytes::Latin1)
        return QString::fromLatin1(carried);
    return QString(QChar::ReplacementCharacter);
}

} // namespace zuno::core
