#pragma once
// Decodes one output stream, read in chunks, as UTF-8: a character that a read split is
// completed by the next read. Invalid bytes become U+FFFD, or each the ISO Latin-1 character
// of that byte when the decoder is made for that. Every task keeps one per stream.

#include <QByteArray>
#include <QString>

namespace zuno::core {

class ZUNOStreamDecoder {
public:
    // What a byte that is no part of a UTF-8 character becomes.
    enum class InvalidBytes { Replacement, Latin1 };

    ZUNOStreamDecoder() = default;
    explicit ZUNOStreamDecoder(InvalidBytes invalidBytes) : m_invalidBytes(invalidBytes) {}

    // The text of chunk after the bytes carried over from the previous chunk; the bytes of a
    // character that chunk leaves unfinished are kept for the next one.
    QString decode(const QByteArray &chunk);
    // The stream ended: a character left unfinished as U+FFFD (or its bytes as Latin-1),
    // else an empty string.
    QString finish();
    // Forgets any carried-over bytes.
    void reset() { m_carry.clear(); }
    // True while bytes of an unfinished character wait for the next chunk.
    bool hasCarriedBytes() const { return !m_carry.isEmpty(); }

private:
    QString decodeComplete(const char *bytes, qsizetype size) const;

    InvalidBytes m_invalidBytes = InvalidBytes::Replacement;
    QByteArray m_carry;
};

} // namespace zuno::core
