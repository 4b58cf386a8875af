#include "support/ZUNOManipulation.h"

#include "core/ZUNOStringHelpers.h"

namespace zuno::support::ZUNOManipulation {

QString strip(const QString &self)
{
    return core::ZUNOStringHelpers::trimming(self, core::ZUNOStringHelpers::isWhiteSpaceOrNewline);
}

QString trim(const QString &self)
{
    return core::ZUNOStringHelpers::trimming(self, core::ZUNOStringHelpers::isWhiteSpace);
}

QString removeTrailingSlashes(const QString &self)
{
    return trimTrailingCharacters(self, QStringLiteral("/"));
}

QString removeLeadingSlashes(const QString &self)
{
    return trimLeadingCharacters(self, QStringLiteral("/"));
}

QString removeLeadingWhitespace(const QString &self)
{
    return trimLeadingCharactersInSet(self, CharacterSet::whitespaceAndNewlines());
}

QString trimLeadingCharacters(const QString &self, const QString &characters)
{
    return trimLeadingOrTrailingCharacters(self, characters, true);
}

QString trimTrailingCharacters(const QString &self, const QString &characters)
{
    return trimLeadingOrTrailingCharacters(self, characters, false);
}

QString trimLeadingCharactersInSet(const QString &self, const CharacterSet &set)
{
    return trimLeadingOrTrailingCharactersInSet(self, set, true);
}

QString trimTrailingCharactersInSet(const QString &self, const CharacterSet &set)
{
    return trimLeadingOrTrailingCharactersInSet(self, set, false);
}

QString trimLeadingOrTrailingCharacters(const QString &self, const QString &characters, bool leading)
{
    return trimLeadingOrTrailingCharactersInSet(self, CharacterSet::fromCharacters(characters), leading);
}

QString trimLeadingOrTrailingCharactersInSet(const QString &self, const CharacterSet &set, bool leading)
{
    if (self.isNull() || set.isNull())
        return self;
    return leading ? self.mid(set.leadingRunEnd(self)) : self.left(set.trailingRunStart(self));
}

} // namespace zuno::support::ZUNOManipulation
