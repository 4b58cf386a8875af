#pragma once
// Decodes one output stream, read in chunks, as UTF-8: a character that a read split is
// completed by the next read, invalid bytes become U+FFFD. Every task keeps one per stream.

#include <QByteArray>
#include <QString>

namespace zuno::core {

class ZUNOStreamDecoder {
public:
    // The text of chunk after the bytes carried over from the previous chunk; the bytes of a
    // character that chunk leaves unfinished are kept for the next one.
    QString decode(const QByteArray &chunk);
    // The stream ended: U+FFFD for a character left unfinished, else an empty string.
    QString finish();
    // Forgets any carried-over bytes.
    void reset() { m_carry.clear(); }

private:
    QByteArray m_carry;
};

} // namespace zuno::core
