#include "support/ZUNOSearch.h"
#include "core/ZUNOString.h"
#include "support/ZUNOManipulation.h"

#include <QRegularExpression>
#include <algorithm>

namespace zuno::support::ZUNOSearch {

bool isEmpty(const QString &text)
{
    return text.isEmpty();
}

bool isEmptyAfterTrim(const QString &text)
{
    return ZUNOManipulation::trim(text).isEmpty();
}

bool isEmptyAfterStrip(const QString &text)
{
    return ZUNOManipulation::strip(text).isEmpty();
}

bool containsTheString(const QString &self, const QString &text)
{
    return containsTheString(self, text, false);
}

bool containsTheString(const QString &self, const QString &text, bool ignoreCase)
{
    // As in the platform's search, the empty text is found nowhere.
    if (text.isEmpty())
        return false;
    return self.contains(text, ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive);
}

bool containsStrings(const QString &self, const QStringList &texts, bool ignoreCase)
{
    return std::all_of(texts.begin(), texts.end(),
                       [&](const QString &text) { return containsTheString(self, text, ignoreCase); });
}

bool matches(const QString &self, const QString &expression)
{
    if (expression.isNull())
        return false;
    const QRegularExpression re(expression, QRegularExpression::CaseInsensitiveOption |
                                                QRegularExpression::UseUnicodePropertiesOption);
    return re.isValid() && re.match(self).hasMatch();
}

namespace {

// The length in UTF-16 units of the decimal digit (any script's, as \d of the platform's
// expressions) at index of text; 0 when none is there.
qsizetype searchDigitLength(const QString &text, qsizetype index)
{
    const QChar unit = text.at(index);
    if (unit.isHighSurrogate() && index + 1 < text.size() && text.at(index + 1).isLowSurrogate())
        return QChar::isDigit(QChar::surrogateToUcs4(unit, text.at(index + 1))) ? 2 : 0;
    return unit.isDigit() ? 1 : 0;
}

// How many digits start at index of text; index is moved past them.
qsizetype skipSearchDigits(const QString &text, qsizetype &index)
{
    qsizetype digits = 0;
    while (index < text.size()) {
        const qsizetype length = searchDigitLength(text, index);
        if (length == 0)
            break;
        index += length;
        ++digits;
    }
    return digits;
}

} // namespace

bool isNumeric(const QString &self)
{
    if (isEmptyAfterTrim(self))
        return false;
    // The whole trimmed text is "-"? digits* ("." digits+)? or "-"? digits+ ".". Read by hand
    // and not by an expression: the agent asks this as it starts, and needs no expression
    // engine otherwise.
    const QString text = ZUNOManipulation::trim(self);
    qsizetype index = text.startsWith(QLatin1Char('-')) ? 1 : 0;
    const qsizetype whole = skipSearchDigits(text, index);
    if (index == text.size())
        return true;
    if (text.at(index) != QLatin1Char('.'))
        return false;
    ++index;
    const qsizetype fraction = skipSearchDigits(text, index);
    return index == text.size() && (fraction > 0 || whole > 0);
}

bool hasAnyPrefix(const QString &self, const QStringList &prefixes)
{
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [&](const QString &prefix) { return !prefix.isEmpty() && self.startsWith(prefix); });
}

bool foundInArray(const QString &self, const QStringList &texts)
{
    return texts.contains(self);
}

QString findValueBetween(const QString &self, const QString &start, const QString &end, qint32 index)
{
    if (index < 0 || start.isEmpty() || !self.contains(start))
        return QStringLiteral("");
    qsizetype from = 0;
    for (qint32 current = 0;; ++current) {
        const qsizetype startAt = self.indexOf(start, from);
        if (startAt < 0)
            return QStringLiteral("");
        const qsizetype valueAt = startAt + start.size();
        const qsizetype endAt = end.isEmpty() ? -1 : self.indexOf(end, valueAt);
        if (current == index)
            return endAt < 0 ? self.mid(valueAt) : self.mid(valueAt, endAt - valueAt);
        if (endAt < 0)
            return QStringLiteral("");
        from = endAt + end.size();
    }
}

QString findNthField(const QString &self, qint64 index, const QString &delimiter)
{
    return core::ZUNOString::findNthField(index, delimiter, self);
}

} // namespace zuno::support::ZUNOSearch
