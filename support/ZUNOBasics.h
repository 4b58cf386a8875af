#pragma once
// Small helpers on possibly-null strings.

#include <QString>

namespace zuno::support::ZUNOBasics {

// NO for a null text; else whether text occurs in self, both lower-cased.
bool containsCaseInsensitive(const QString &self, const QString &text);
// a when it is set and not empty (blanks count as text); else b when set; else "".
QString firstNonBlankOf(const QString &a, const QString &b);
QString blankIfNil(const QString &text);

} // namespace zuno::support::ZUNOBasics
