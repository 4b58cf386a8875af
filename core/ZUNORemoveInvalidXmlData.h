#pragma once
// Strips decimal character references of control characters that XML forbids ("&#2;"), so
// that a document the reader rejected can be read again. References of 0-8, 11, 12 and
// 14-28 are dropped; tab, line feed and carriage return (9, 10, 13), 29-31, hexadecimal
// references, references that are not a decimal number and "&#" without a ";" stay.

#include <QString>

namespace zuno::core {

class ZUNORemoveInvalidXmlData {
public:
    ZUNORemoveInvalidXmlData() = delete;

    // A new text without those references; null stays null.
    static QString removeInvalidEncodedChars(const QString &text);
};

} // namespace zuno::core
