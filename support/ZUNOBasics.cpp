#include "support/ZUNOBasics.h"
#include "core/ZUNOString.h"
#include "support/ZUNOSearch.h"

namespace zuno::support::ZUNOBasics {

bool containsCaseInsensitive(const QString &self, const QString &text)
{
    return ZUNOSearch::containsTheString(self.toLower(), text.toLower());
}

QString firstNonBlankOf(const QString &a, const QString &b)
{
    return core::ZUNOString::firstNonBlankOf(a, b);
}

QString blankIfNil(const QString &text)
{
    return core::ZUNOString::blankIfNil(text);
}

} // namespace zuno::support::ZUNOBasics
