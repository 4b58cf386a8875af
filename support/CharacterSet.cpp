#include "support/CharacterSet.h"

#include "core/ZUNOStringHelpers.h"

#include <QChar>
#include <QSet>

namespace zuno::support {

namespace {

// Every member of the two sets lies in the Basic Multilingual Plane.
bool isWhitespace(char32_t c)
{
    return c <= 0xFFFF && core::ZUNOStringHelpers::isWhiteSpace(QChar(char16_t(c)));
}

bool isNewline(char32_t c)
{
    return c <= 0xFFFF && core::ZUNOStringHelpers::isNewline(QChar(char16_t(c)));
}

// The character that starts at index, and its length in UTF-16 units.
char32_t characterAt(const QString &text, qsizetype index, qsizetype *length)
{
    const QChar c = text.at(index);
    if (c.isHighSurrogate() && index + 1 < text.size() && text.at(index + 1).isLowSurrogate()) {
        *length = 2;
        return QChar::surrogateToUcs4(c, text.at(index + 1));
    }
    *length = 1;
    return c.unicode();
}

// The character that ends just before index, and its length in UTF-16 units.
char32_t characterBefore(const QString &text, qsizetype index, qsizetype *length)
{
    const QChar c = text.at(index - 1);
    if (c.isLowSurrogate() && index >= 2 && text.at(index - 2).isHighSurrogate()) {
        *length = 2;
        return QChar::surrogateToUcs4(text.at(index - 2), c);
    }
    *length = 1;
    return c.unicode();
}

} // namespace

CharacterSet CharacterSet::whitespace()
{
    return CharacterSet(isWhitespace);
}

CharacterSet CharacterSet::newlines()
{
    return CharacterSet(isNewline);
}

CharacterSet CharacterSet::whitespaceAndNewlines()
{
    return CharacterSet([](char32_t c) { return isWhitespace(c) || isNewline(c); });
}

CharacterSet CharacterSet::fromCharacters(const QString &characters)
{
    QSet<char32_t> members;
    qsizetype length = 0;
    for (qsizetype i = 0; i < characters.size(); i += length)
        members.insert(characterAt(characters, i, &length));
    return CharacterSet([members](char32_t c) { return members.contains(c); });
}

QStringList CharacterSet::split(const QString &text) const
{
    QStringList pieces;
    qsizetype start = 0;
    qsizetype length = 0;
    for (qsizetype i = 0; i < text.size(); i += length) {
        if (contains(characterAt(text, i, &length))) {
            pieces << text.mid(start, i - start);
            start = i + length;
        }
    }
    pieces << text.mid(start);
    return pieces;
}

qsizetype CharacterSet::leadingRunEnd(const QString &text) const
{
    qsizetype length = 0;
    for (qsizetype i = 0; i < text.size(); i += length) {
        if (!contains(characterAt(text, i, &length)))
            return i;
    }
    return text.size();
}

qsizetype CharacterSet::trailingRunStart(const QString &text) const
{
    qsizetype length = 0;
    for (qsizetype i = text.size(); i > 0; i -= length) {
        if (!contains(characterBefore(text, i, &length)))
            return i;
    }
    return 0;
}

} // namespace zuno::support
