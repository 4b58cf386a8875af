#pragma once
// The framework's stock of small text operations: trimming, fields, replacement, paths,
// escaping for URLs, XML and regular expressions, byte counts for display, Base64, bundle
// identifiers and a reversible character substitution. A null QString is "no value": the
// operations below keep null for null unless they say otherwise, and never change their
// arguments.

#include "core/ZUNOStringHelpers.h"

#include <QString>
#include <QStringList>

namespace zuno::core {

class ZUNOString {
public:
    ZUNOString() = delete;

    // The running program's name.
    static QString applicationName();

    // text, or "" for null.
    static QString blankIfNil(const QString &text);
    // first when it is not null and not empty; otherwise second, or "" when second is null.
    static QString firstNonBlankOf(const QString &first, const QString &second);

    // text without white space and newlines at both ends.
    static QString trim(const QString &text);
    // text cut at white space (spaces and tabs, not newlines), empty pieces dropped, the rest
    // joined with single spaces.
    static QString removeWhiteSpace(const QString &text);
    // The lines of text: "\r\n" and "\r" count as "\n"; a final line break gives a last empty
    // line. Null gives no lines.
    static QStringList componentsSeparatedByNewLine(const QString &text);

    // text with every occurrence of target replaced; unchanged when target or replacement is
    // null, or target is "".
    static QString replace(const QString &target, const QString &replacement, const QString &text);
    // list read as pairs (target, replacement), applied in order with replace(); an odd last
    // element is ignored.
    static QString multiStringReplace(const QString &text, const QStringList &list);
    // Non-overlapping occurrences of delimiter in text, searched from the left; 0 when either
    // is null or delimiter is "".
    static qsizetype countDelimiters(const QString &delimiter, const QString &text);

    // Field n (from 0) of text cut at delimiter. text itself when text or delimiter is null or
    // the delimiter does not occur (whatever n is); "" for a negative n or a missing field.
    static QString findNthField(qint64 n, const QString &delimiter, const QString &text);
    // The text after the (skipQty + 1)-th start delimiter, up to the next start delimiter and
    // then up to the first end delimiter, trimmed when asked. Null when either delimiter does
    // not occur in text; "" when skipQty goes beyond the last start delimiter.
    static QString extractDataFrom(const QString &text, const QString &startDelimiter, int skipQty,
                                   const QString &endDelimiter, bool trim);

    // true when the whole text scans as one decimal integer with the current locale: leading
    // white space and a sign allowed, nothing after the digits.
    static bool isNumeric(const QString &text);

    // "1.5 KB": count scaled in single precision by the first unit it strictly exceeds
    // (GB 2^30, MB 2^20, KB 2^10; "B" otherwise, negative counts too), with precision decimals.
    static QString formatByteCountForDisplay(qint64 count, unsigned int precision);

    // text with its first character upper-cased, unless it already is an upper-case letter.
    static QString capitalizeFirstChar(const QString &text);

    // Two paths compared after one trailing "/" is dropped from each; an empty (or null) path
    // orders before any other.
    static ZUNOStringHelpers::ComparisonResult comparePath(const QString &path, const QString &otherPath,
                                                           Qt::CaseSensitivity options = Qt::CaseInsensitive);

    // directorySlash(path, isDirectory) with isDirectory asked of the file system (through the
    // path map); a missing path is no folder.
    static QString directorySlash(const QString &path);
    // path with one trailing "/" dropped when isDirectory is false, or one added when it is
    // true; otherwise unchanged. An empty path stays empty either way: "" is no folder, and
    // turning it into "/" would point the caller at the root.
    static QString directorySlash(const QString &path, bool isDirectory);

    // text percent-escaped in the numbered encoding (ZUNOStringHelpers::StringEncoding): every
    // byte but ASCII letters, digits and "-._~" becomes "%XX". When the encoding is unknown or
    // cannot represent a character, writes the error trace and answers "".
    static QString urlEncode(const QString &text, qint64 encodingType);
    // text as it is: its escapes are left in place (nothing calls this to decode).
    static QString urlDecode(const QString &text);

    // text with a backslash before "\", "(", ")", "[", "]", "{", "}", the double quote, "$",
    // "?", "*", "+", "^" and ";"; "." and "|" are left alone.
    static QString regexEscape(const QString &text);
    // "&", the double quote, the apostrophe, "<" and ">" as XML entities.
    static QString xmlEntityEncode(const QString &text);
    // The five entities back to their characters, "&amp;" last: "&amp;lt;" gives "&lt;".
    static QString xmlEntityDecode(const QString &text);

    // text with diacritics folded and every character outside 0-9, A-Z, a-z, "." and "-"
    // removed (spaces too: "My App" gives "MyApp").
    static QString asBundleIdentifier(const QString &text);

    // Base64 of the text's UTF-8 bytes, one line; null when text is null or not valid UTF-16.
    static QString encodeBase64(const QString &text);
    // The UTF-8 text of the Base64 text (one line), up to the first zero byte. Null when
    // text is null, holds a character outside the Base64 alphabet, or the bytes are not
    // valid UTF-8.
    static QString decodeBase64(const QString &text);

    // A fixed substitution of the 95 printable ASCII characters by "%XX" codes, so that a
    // text does not read plainly at a glance. It hides nothing: anyone can undo it, so it
    // is no protection for a secret. Characters outside the list are kept; null gives null.
    static QString encrypt(const QString &text);
    // Undoes encrypt(); codes outside the list are kept, a last incomplete code is dropped.
    static QString decrypt(const QString &text);
    // The substitution engine: text cut into chunks as long as the last entry of from; each
    // chunk replaced by the entry of to at the index where it first occurs in from, or kept
    // when it does not occur. Characters after the last whole chunk are dropped. An empty
    // from (or an empty last entry) leaves text as it is.
    static QString translateString(const QString &text, const QStringList &from, const QStringList &to);
    // Makes the two substitution lists; safe from any thread, and encrypt() and decrypt() call
    // it themselves.
    static void loadMapping();
};

// The platform string helper group "ZUNO".
namespace ZUNO {
// A new copy of text with "/" appended unless it already ends in one, then component as it
// is (not escaped; a component starting with "/" gives a double slash). An empty text gives
// "/" + component; null gives null.
QString stringByAppendingUrlComponent(const QString &text, const QString &component);
} // namespace ZUNO

} // namespace zuno::core
