#include "core/ZUNOString.h"

#include "core/ZUNOBase64.h"
#include "platform/AppInfo.h"
#include "platform/PathMap.h"
#include "platform/Trace.h"

#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <charconv>
#include <string>

namespace zuno::core {

using namespace ZUNOStringHelpers;

namespace {

// The substitution pairs entry i of one list with entry i of the other. Stored texts depend
// on these pairs: never change them.
constexpr char16_t kEncryptAscii[] =
    uR"ascii( !"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\]^_`abcdefghijklmnopqrstuvwxyz{|}~)ascii";
constexpr char16_t kEncryptEfiDelimited[] =
    u"%2B%60%95%CA%FF%34%69%9E%D3%08%3D%72%A7%DC%11%46%7B%B0%E5%1A%4F%84%B9%EE%23%58%8D%C2%F7%2C%61%96"
    u"%CB%00%35%6A%9F%D4%09%3E%73%A8%DD%12%47%7C%B1%E6%1B%50%85%BA%EF%24%59%8E%C3%F8%2D%62%97%CC%01%36"
    u"%6B%A0%D5%0A%3F%74%A9%DE%13%48%7D%B2%E7%1C%51%86%BB%F0%25%5A%8F%C4%F9%2E%63%98%CD%02%37%6C%A1";
constexpr qsizetype kCodeLength = 3;

struct Mappings {
    QStringList ascii;
    QStringList crypt;
};

const Mappings &mappings()
{
    static const Mappings lists = [] {
        Mappings made;
        for (const QChar c : QStringView(kEncryptAscii))
            made.ascii.append(QString(c));
        const QStringView codes(kEncryptEfiDelimited);
        for (qsizetype at = 0; at + kCodeLength <= codes.size(); at += kCodeLength)
            made.crypt.append(codes.sliced(at, kCodeLength).toString());
        return made;
    }();
    return lists;
}

bool isBundleCharacter(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'.' ||
           c == u'-';
}

QString withoutTrailingSlash(const QString &path)
{
    return path.endsWith(u'/') ? path.chopped(1) : path;
}

// value in fixed notation with the given decimals, as printf's "%.Nf" writes it in any locale.
QString fixedPoint(double value, unsigned int decimals)
{
    // A float has at most 149 non-zero decimals; any further ones are zeros.
    constexpr unsigned int kSignificantDecimals = 149;
    const int computed = int(std::min(decimals, kSignificantDecimals));
    std::string digits(32 + computed, '\0');
    const auto written = std::to_chars(digits.data(), digits.data() + digits.size(), value,
                                       std::chars_format::fixed, computed);
    QString text = QString::fromLatin1(digits.data(), written.ptr - digits.data());
    if (decimals > kSignificantDecimals)
        text.append(QString(qsizetype(decimals - kSignificantDecimals), u'0'));
    return text;
}

} // namespace

QString ZUNOString::applicationName()
{
    return platform::AppInfo::instance().name();
}

QString ZUNOString::blankIfNil(const QString &text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

QString ZUNOString::firstNonBlankOf(const QString &first, const QString &second)
{
    return first.isEmpty() ? blankIfNil(second) : first;
}

QString ZUNOString::trim(const QString &text)
{
    return trimming(text, isWhiteSpaceOrNewline);
}

QString ZUNOString::removeWhiteSpace(const QString &text)
{
    if (text.isEmpty())
        return text;
    QString joined = QStringLiteral("");
    qsizetype at = 0;
    while (true) {
        while (at < text.size() && isWhiteSpace(text.at(at)))
            ++at;
        if (at == text.size())
            return joined;
        qsizetype end = at;
        while (end < text.size() && !isWhiteSpace(text.at(end)))
            ++end;
        if (!joined.isEmpty())
            joined.append(u' ');
        joined.append(QStringView(text).sliced(at, end - at));
        at = end;
    }
}

QStringList ZUNOString::componentsSeparatedByNewLine(const QString &text)
{
    if (text.isNull())
        return {};
    QString unified = text;
    unified.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    return unified.split(u'\n');
}

QString ZUNOString::replace(const QString &target, const QString &replacement, const QString &text)
{
    if (text.isNull() || target.isEmpty() || replacement.isNull())
        return text;
    return QString(text).replace(target, replacement);
}

QString ZUNOString::multiStringReplace(const QString &text, const QStringList &list)
{
    QString result = text;
    for (qsizetype i = 0; i + 1 < list.size(); i += 2)
        result = replace(list.at(i), list.at(i + 1), result);
    return result;
}

qsizetype ZUNOString::countDelimiters(const QString &delimiter, const QString &text)
{
    if (delimiter.isEmpty() || text.isNull())
        return 0;
    qsizetype count = 0;
    for (qsizetype at = text.indexOf(delimiter); at >= 0; at = text.indexOf(delimiter, at + delimiter.size()))
        ++count;
    return count;
}

QString ZUNOString::findNthField(qint64 n, const QString &delimiter, const QString &text)
{
    if (text.isNull() || delimiter.isEmpty() || !text.contains(delimiter))
        return text;
    if (n < 0)
        return QStringLiteral("");
    const QStringList fields = text.split(delimiter);
    return n < fields.size() ? fields.at(qsizetype(n)) : QStringLiteral("");
}

QString ZUNOString::extractDataFrom(const QString &text, const QString &startDelimiter, int skipQty,
                                    const QString &endDelimiter, bool trimResult)
{
    if (text.isNull() || startDelimiter.isEmpty() || endDelimiter.isEmpty() ||
        !text.contains(startDelimiter) || !text.contains(endDelimiter))
        return QString();
    const QString piece = findNthField(qint64(skipQty) + 1, startDelimiter, text);
    const QString data = findNthField(0, endDelimiter, piece);
    return trimResult ? trim(data) : data;
}

bool ZUNOString::isNumeric(const QString &text)
{
    qsizetype position = 0;
    return scanInteger(text, position) && position == text.size();
}

QString ZUNOString::formatByteCountForDisplay(qint64 count, unsigned int precision)
{
    struct Unit {
        float bound;
        const char16_t *name;
    };
    static constexpr Unit kUnits[] = {{1073741824.0f, u"GB"}, {1048576.0f, u"MB"}, {1024.0f, u"KB"}};

    // Single precision on purpose: the bounds and the shown values follow float rounding.
    float value = float(count);
    QString unit = QStringLiteral("B");
    for (const Unit &candidate : kUnits) {
        if (value > candidate.bound) {
            value /= candidate.bound;
            unit = QString::fromUtf16(candidate.name);
            break;
        }
    }
    return fixedPoint(double(value), precision) + u' ' + unit;
}

QString ZUNOString::capitalizeFirstChar(const QString &text)
{
    if (text.isEmpty())
        return text;
    // A surrogate pair is one character.
    const bool pair = text.size() > 1 && text.at(0).isHighSurrogate() && text.at(1).isLowSurrogate();
    const char32_t first = pair ? QChar::surrogateToUcs4(text.at(0), text.at(1)) : text.at(0).unicode();
    const QChar::Category category = QChar::category(first);
    if (category == QChar::Letter_Uppercase || category == QChar::Letter_Titlecase)
        return text;
    const qsizetype firstLength = pair ? 2 : 1;
    return text.first(firstLength).toUpper() + text.sliced(firstLength);
}

ComparisonResult ZUNOString::comparePath(const QString &path, const QString &otherPath,
                                         Qt::CaseSensitivity options)
{
    if (path.isEmpty())
        return otherPath.isEmpty() ? OrderedSame : OrderedAscending;
    if (otherPath.isEmpty())
        return OrderedDescending;
    return orderingOf(QString::compare(withoutTrailingSlash(path), withoutTrailingSlash(otherPath), options));
}

QString ZUNOString::directorySlash(const QString &path)
{
    return directorySlash(path, !path.isEmpty() && QFileInfo(platform::mapPath(path)).isDir());
}

QString ZUNOString::directorySlash(const QString &path, bool isDirectory)
{
    if (path.isEmpty())
        return path;
    const bool hasSlash = path.endsWith(u'/');
    if (hasSlash && !isDirectory)
        return path.chopped(1);
    if (!hasSlash && isDirectory)
        return path + u'/';
    return path;
}

QString ZUNOString::urlEncode(const QString &text, qint64 encodingType)
{
    if (text.isEmpty())
        return text;
    const std::optional<QByteArray> bytes = dataUsingEncoding(text, encodingType);
    if (!bytes) {
        ZUNO_TRACE_ERROR(QStringLiteral("Unable to encode %1 using encoding type %2")
                             .arg(text, QString::number(encodingType)));
        return QStringLiteral("");
    }
    // Everything but the unreserved ASCII letters, digits and "-._~" is escaped, the
    // reserved characters "!*'();:@&=+$,/?%#[]" and "\<>" included.
    return QString::fromLatin1(bytes->toPercentEncoding());
}

QString ZUNOString::urlDecode(const QString &text)
{
    return text;
}

QString ZUNOString::regexEscape(const QString &text)
{
    if (text.isEmpty())
        return text;
    // One pass gives what replacing one character after the other gives, the backslash first.
    static constexpr QStringView kSpecial = u"\\()[]{}\"$?*+^;";
    QString escaped;
    escaped.reserve(text.size() * 2);
    for (const QChar c : text) {
        if (kSpecial.contains(c))
            escaped.append(u'\\');
        escaped.append(c);
    }
    return escaped;
}

QString ZUNOString::xmlEntityEncode(const QString &text)
{
    QString encoded = text;
    return encoded.replace(u'&', QStringLiteral("&amp;"))
        .replace(u'"', QStringLiteral("&quot;"))
        .replace(u'\'', QStringLiteral("&apos;"))
        .replace(u'<', QStringLiteral("&lt;"))
        .replace(u'>', QStringLiteral("&gt;"));
}

QString ZUNOString::xmlEntityDecode(const QString &text)
{
    QString decoded = text;
    return decoded.replace(QStringLiteral("&quot;"), QStringLiteral("\""))
        .replace(QStringLiteral("&apos;"), QStringLiteral("'"))
        .replace(QStringLiteral("&lt;"), QStringLiteral("<"))
        .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
        .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
}

QString ZUNOString::asBundleIdentifier(const QString &text)
{
    // Spaces go with every other character outside the set, so there is no white space
    // left to turn into ".".
    QString identifier = foldingDiacritics(text);
    identifier.removeIf([](QChar c) { return !isBundleCharacter(c); });
    return identifier;
}

QString ZUNOString::encodeBase64(const QString &text)
{
    if (text.isNull())
        return text;
    const std::optional<QByteArray> bytes = dataUsingEncoding(text, UTF8StringEncoding);
    return bytes ? ZUNOBase64::encodeBase64WithNewlines(*bytes, false) : QString();
}

QString ZUNOString::decodeBase64(const QString &text)
{
    if (text.isNull() || !std::all_of(text.begin(), text.end(), ZUNOBase64::isBase64Character))
        return QString();
    QByteArray bytes = ZUNOBase64::decodeBase64(text, false);
    const qsizetype zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    // Stateless: a sequence cut off at the end is an error, not something to wait for; a
    // leading byte-order mark is kept as the character it is.
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    const QString decoded = decoder.decode(bytes);
    if (decoder.hasError())
        return QString();
    return blankIfNil(decoded);
}

QString ZUNOString::encrypt(const QString &text)
{
    if (text.isNull())
        return text;
    return translateString(text, mappings().ascii, mappings().crypt);
}

QString ZUNOString::decrypt(const QString &text)
{
    if (text.isNull())
        return text;
    return translateString(text, mappings().crypt, mappings().ascii);
}

QString ZUNOString::translateString(const QString &text, const QStringList &from, const QStringList &to)
{
    const qsizetype width = from.isEmpty() ? 0 : from.last().size();
    if (text.isNull() || width == 0)
        return text;
    QString translated = QStringLiteral("");
    for (qsizetype at = 0; at + width <= text.size(); at += width) {
        const QStringView chunk = QStringView(text).sliced(at, width);
        const qsizetype index = from.indexOf(chunk);
        if (index >= 0 && index < to.size())
            translated.append(to.at(index));
        else
            translated.append(chunk);
    }
    return translated;
}

void ZUNOString::loadMapping()
{
    mappings();
}

namespace ZUNO {

QString stringByAppendingUrlComponent(const QString &text, const QString &component)
{
    if (text.isNull())
        return text;
    QString appended = text;
    if (!appended.endsWith(u'/'))
        appended.append(u'/');
    return appended.append(component);
}

} // namespace ZUNO

} // namespace zuno::core
