#include "core/ZUNONaturalLanguageDate.h"

#include "core/ZUNOString.h"

#include <QLocale>

namespace zuno::core::ZUNONaturalLanguageDate {

namespace {

// Forms read with the C locale (English month names), in local time.
const char *const kFormats[] = {
    "yyyy-MM-dd HH:mm:ss", "yyyy/MM/dd", "M/d/yyyy", "M/d/yyyy HH:mm", "M/d/yyyy HH:mm:ss", "MMM d, yyyy",
};

// Qt's ISO reading also takes forms outside ISO 8601 (a time alone, a week day); only
// "yyyy-MM-dd" with an optional "T" and time are kept.
bool looksLikeIsoDate(const QString &text)
{
    return text.size() >= 10 && text.at(4) == u'-' && text.at(7) == u'-' &&
           (text.size() == 10 || text.at(10) == u'T');
}

} // namespace

QDateTime dateFromString(const QString &text)
{
    const QString trimmed = ZUNOString::trim(text);
    if (trimmed.isEmpty())
        return {};
    if (looksLikeIsoDate(trimmed)) {
        if (QDateTime date = QDateTime::fromString(trimmed, Qt::ISODateWithMs); date.isValid())
            return date;
    }
    if (QDateTime date = QDateTime::fromString(trimmed, Qt::RFC2822Date); date.isValid())
        return date;
    const QLocale c = QLocale::c();
    for (const char *format : kFormats) {
        if (QDateTime date = c.toDateTime(trimmed, QLatin1String(format)); date.isValid())
            return date;
    }
    return {};
}

} // namespace zuno::core::ZUNONaturalLanguageDate
