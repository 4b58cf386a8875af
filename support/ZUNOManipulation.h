#pragma once
// Trimming helpers on strings. strip removes white space and newlines at both ends; trim
// removes white space only, so a line feed at the end survives trim.

#include "support/CharacterSet.h"

#include <QString>

namespace zuno::support::ZUNOManipulation {

QString strip(const QString &self);
QString trim(const QString &self);
QString removeTrailingSlashes(const QString &self);
QString removeLeadingSlashes(const QString &self);
QString removeLeadingWhitespace(const QString &self);

// The set forms take the characters of a text as the set (a null text removes nothing).
QString trimLeadingCharacters(const QString &self, const QString &characters);
QString trimTrailingCharacters(const QString &self, const QString &characters);
QString trimLeadingCharactersInSet(const QString &self, const CharacterSet &set);
QString trimTrailingCharactersInSet(const QString &self, const CharacterSet &set);
QString trimLeadingOrTrailingCharacters(const QString &self, const QString &characters, bool leading);
// Removes the run of characters of set at the start (leading) or the end; a null set
// gives the text unchanged, a text made only of such characters the empty text.
QString trimLeadingOrTrailingCharactersInSet(const QString &self, const CharacterSet &set, bool leading);

} // namespace zuno::support::ZUNOManipulation
