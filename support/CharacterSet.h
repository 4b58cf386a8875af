#pragma once
// A set of characters (Unicode code points) for trimming and splitting, with the standard
// sets the system's texts use. A default-made set is null: trimming with it changes nothing.

#include <QString>
#include <QStringList>
#include <functional>

namespace zuno::support {

class CharacterSet {
public:
    CharacterSet() = default;

    // Unicode space separators (category Zs) and the tab.
    static CharacterSet whitespace();
    // U+000A to U+000D, U+0085, U+2028 and U+2029.
    static CharacterSet newlines();
    static CharacterSet whitespaceAndNewlines();
    // The characters of a text; a null text gives the empty set.
    static CharacterSet fromCharacters(const QString &characters);

    bool isNull() const { return !m_contains; }
    bool contains(char32_t character) const { return m_contains && m_contains(character); }

    // The text cut at every character of the set; neighbouring separators give empty pieces.
    QStringList split(const QString &text) const;
    // Where the run of characters of the set at the start of the text ends, and where the
    // run at its end begins, in UTF-16 units (a surrogate pair counts as one character).
    qsizetype leadingRunEnd(const QString &text) const;
    qsizetype trailingRunStart(const QString &text) const;

private:
    explicit CharacterSet(std::function<bool(char32_t)> contains) : m_contains(std::move(contains)) {}

    std::function<bool(char32_t)> m_contains;
};

} // namespace zuno::support
