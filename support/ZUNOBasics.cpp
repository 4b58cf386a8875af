#include "ZUNOBasics.h"
#include "ZUNOSearch.h"

namespace zuno::support::ZUNOBasics {

bool containsCaseInsensitive(const QString &self, const QString &text)
{
    return ZUNOSearch::containsTheString(self.toLower(), text.toLower());
}

QString firstNonBlankOf(const QString &a, const QString &b)
{
    if (!a.isEmpty())
        return a;
    return blankIfNil(b);
}

QString blankIfNil(const QString &text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

} // namespace zuno::support::ZUNOBasics
