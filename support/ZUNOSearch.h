#pragma once
// Emptiness, substring, pattern and field tests on strings. A null argument never raises:
// it answers NO (or the empty text) as each operation says.

#include <QString>
#include <QStringList>

namespace zuno::support::ZUNOSearch {

bool isEmpty(const QString &text);
bool isEmptyAfterTrim(const QString &text);
bool isEmptyAfterStrip(const QString &text);

bool containsTheString(const QString &self, const QString &text);
bool containsTheString(const QString &self, const QString &text, bool ignoreCase);
// YES when every element occurs in self (YES for an empty list).
bool containsStrings(const QString &self, const QStringList &texts, bool ignoreCase = false);
// Whether the expression, case-insensitive, matches anywhere; NO for an invalid one.
bool matches(const QString &self, const QString &expression);
// An optional "-", digits and an optional fraction (or digits and a final "."), after trim.
bool isNumeric(const QString &self);
// An empty element never counts as a prefix.
bool hasAnyPrefix(const QString &self, const QStringList &prefixes);
bool foundInArray(const QString &self, const QStringList &texts);

// The value with index n between the markers: values are read one after another, each
// from a start marker to the next end marker; the rest of the text when that value's end
// marker is missing; the empty text when n is negative or the values run out first.
QString findValueBetween(const QString &self, const QString &start, const QString &end, qint32 index);
// The piece with index n of self cut at every delimiter; self itself when the delimiter
// is null or absent; the empty text for a negative or too large index.
QString findNthField(const QString &self, qint64 index, const QString &delimiter);

} // namespace zuno::support::ZUNOSearch
