#pragma once
// Base64 of bytes (standard alphabet): encoding with or without a line break every 64
// characters, and a decoder that keeps what it could read.

#include <QByteArray>
#include <QString>

namespace zuno::core::ZUNOBase64 {

// The bytes in Base64. With newlines: lines of 64 characters, each ended by "\n", the last
// one too; without: one line and no "\n". Empty data gives "".
QString encodeBase64WithNewlines(const QByteArray &data, bool withNewlines);

// The bytes of Base64 text, read in groups of four characters. Line breaks ("\n", "\r\n")
// may come between characters when withNewlines is set; otherwise the first line break ends
// the text. Decoding stops at the first thing it cannot read (a character outside the
// alphabet, misplaced padding, an incomplete last group, anything after the padding) and
// returns the bytes read until then: empty data for text that is not Base64.
QByteArray decodeBase64(const QString &text, bool withNewlines);

// true for the 64 characters of the alphabet and the padding "=".
bool isBase64Character(QChar c);

} // namespace zuno::core::ZUNOBase64
