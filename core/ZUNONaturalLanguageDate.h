#pragma once
// The "natural-language" reading of a date text, limited to a fixed list of forms; anything
// else is no date. Forms without a zone are local time; a form without a time is midnight.
//   ISO 8601:        "2014-03-05", "2014-03-05T10:20", "2014-03-05T10:20:30",
//                    "2014-03-05T10:20:30.250", each time also with "Z" or "+02:00"
//   "yyyy-MM-dd HH:mm:ss"   "2014-03-05 10:20:30"
//   "yyyy/MM/dd"            "2014/03/05"
//   "MM/dd/yyyy"            "03/05/2014" or "3/5/2014", optionally with "HH:mm" or "HH:mm:ss"
//   RFC 2822:        "Wed, 05 Mar 2014 10:20:30 +0000" (the weekday optional)
//   "MMM d, yyyy"           "Mar 5, 2014" (English month abbreviations)
// Leading and trailing white space is ignored.

#include <QDateTime>
#include <QString>

namespace zuno::core::ZUNONaturalLanguageDate {

// The date the text names; an invalid QDateTime when it is none of the forms above.
QDateTime dateFromString(const QString &text);

} // namespace zuno::core::ZUNONaturalLanguageDate
