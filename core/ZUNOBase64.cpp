#include "core/ZUNOBase64.h"

namespace zuno::core::ZUNOBase64 {

namespace {

constexpr qsizetype kLineLength = 64;
constexpr int kPadding = -2;
constexpr int kUnreadable = -1;

int valueOf(QChar c)
{
    if (c >= u'A' && c <= u'Z')
        return c.unicode() - u'A';
    if (c >= u'a' && c <= u'z')
        return c.unicode() - u'a' + 26;
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0' + 52;
    if (c == u'+')
        return 62;
    if (c == u'/')
        return 63;
    return c == u'=' ? kPadding : kUnreadable;
}

// Appends the 3 - padding bytes that one full group of four values stands for.
void appendGroup(QByteArray &bytes, const int (&values)[4], int padding)
{
    quint32 bits = 0;
    for (const int value : values)
        bits = (bits << 6) | quint32(value == kPadding ? 0 : value);
    bytes.append(char(bits >> 16));
    if (padding < 2)
        bytes.append(char((bits >> 8) & 0xFF));
    if (padding < 1)
        bytes.append(char(bits & 0xFF));
}

} // namespace

QString encodeBase64WithNewlines(const QByteArray &data, bool withNewlines)
{
    const QByteArray encoded = data.toBase64();
    if (!withNewlines)
        return QString::fromLatin1(encoded);
    QByteArray lines;
    lines.reserve(encoded.size() + encoded.size() / kLineLength + 1);
    for (qsizetype start = 0; start < encoded.size(); start += kLineLength)
        lines.append(encoded.mid(start, kLineLength)).append('\n');
    return QString::fromLatin1(lines);
}

QByteArray decodeBase64(const QString &text, bool withNewlines)
{
    QByteArray bytes;
    int values[4] = {};
    int count = 0;
    int padding = 0;
    for (const QChar c : text) {
        if (c == u'\n' || c == u'\r') {
            if (withNewlines)
                continue;
            break;
        }
        const int value = valueOf(c);
        if (value == kUnreadable || (value == kPadding && count < 2) || (value != kPadding && padding > 0))
            break;
        if (value == kPadding)
            ++padding;
        values[count++] = value;
        if (count < 4)
            continue;
        appendGroup(bytes, values, padding);
        if (padding > 0)
            break;
        count = 0;
    }
    return bytes;
}

bool isBase64Character(QChar c)
{
    return valueOf(c) != kUnreadable;
}

} // namespace zuno::core::ZUNOBase64
