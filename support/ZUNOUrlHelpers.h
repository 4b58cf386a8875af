#pragma once
// URL and form encoding, query parsing and the server URL built from what a user typed.

#include <QString>
#include <QUrl>
#include <QVariantMap>

namespace zuno::support::ZUNOUrlHelpers {

// Percent-escaped in UTF-8 for use in a URL; "&" and "?" are escaped too.
QString urlEncodedString(const QString &self);
// Percent escapes replaced, read as UTF-8; null when an escape is malformed or the bytes
// are not valid UTF-8.
QString urlDecodeString(const QString &self);
// "%" and every printable ASCII character other than letters and digits, and space, line
// feed and carriage return, as "%XX" (upper-case); all else unchanged.
QString percentEncodeFormData(const QString &self);
// self, a "/" unless self ends with one, and the component (escaped, or as it is).
QString stringByAppendingUrlComponent(const QString &self, const QString &component);
QString stringByAppendingUrlComponentNoUrlEncode(const QString &self, const QString &component);
// The management server's URL from what a user typed: "https://" when no scheme is named,
// port 8443 for a bare host, a final "/"; an invalid QUrl when the text is no URL.
QUrl vrqURLFromUserInput(const QString &self);
// Percent-escaped in UTF-8 with every character but letters, digits and "-._~" escaped.
QString encodeForURIParam(const QString &self);
// The query's keys and values (the whole text when it has no "?"); values are decoded,
// keys are not; a key whose value does not decode is left out.
QVariantMap parseParamsFromUrl(const QString &self);
// The last path component before any "?", cut to its last 200 characters.
QString fileName(const QString &self);

} // namespace zuno::support::ZUNOUrlHelpers
