#include "support/ZUNOUrlHelpers.h"

#include "core/ZUNOString.h"
#include "support/ZUNOBasics.h"

#include <QStringDecoder>

namespace zuno::support::ZUNOUrlHelpers {

namespace {

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// Decodes one run of escaped bytes; false when they are not valid UTF-8.
bool appendUtf8(QString &out, QByteArray &bytes)
{
    if (bytes.isEmpty())
        return true;
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const QString text = decoder.decode(bytes);
    bytes.clear();
    if (decoder.hasError())
        return false;
    out += text;
    return true;
}

// A validating percent decoder: the tolerant one of QUrl puts U+FFFD in place of bad bytes.
QString percentDecode(const QString &text)
{
    if (text.isNull())
        return QString();
    QString out = QStringLiteral("");
    QByteArray pending;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('%')) {
            if (!appendUtf8(out, pending))
                return QString();
            out += text.at(i);
            continue;
        }
        const int high = i + 2 < text.size() ? hexValue(text.at(i + 1)) : -1;
        const int low = high >= 0 ? hexValue(text.at(i + 2)) : -1;
        if (low < 0)
            return QString();
        pending += char(high * 16 + low);
        i += 2;
    }
    return appendUtf8(out, pending) ? out : QString();
}

// A missing server address still gives the path ("/" + component), as an empty one does.
QString appendComponent(const QString &self, const QString &component)
{
    return core::ZUNO::stringByAppendingUrlComponent(ZUNOBasics::blankIfNil(self), component);
}

} // namespace

QString urlEncodedString(const QString &self)
{
    if (self.isNull())
        return QString();
    // Characters legal in a whole URL stay as they are, except the query's "&" and "?".
    return QString::fromLatin1(QUrl::toPercentEncoding(self, "!$'()*+,/:;=@#"));
}

QString urlDecodeString(const QString &self)
{
    return percentDecode(self);
}

QString percentEncodeFormData(const QString &self)
{
    if (self.isNull())
        return QString();
    QString out = QStringLiteral("");
    for (const QChar c : self) {
        const char16_t u = c.unicode();
        const bool escaped =
            (u >= 0x21 && u <= 0x7E && !c.isLetterOrNumber()) || u == u' ' || u == u'\n' || u == u'\r';
        out += escaped ? QStringLiteral("%%1").arg(int(u), 2, 16, QLatin1Char('0')).toUpper() : QString(c);
    }
    return out;
}

QString stringByAppendingUrlComponent(const QString &self, const QString &component)
{
    return appendComponent(self, urlEncodedString(component));
}

QString stringByAppendingUrlComponentNoUrlEncode(const QString &self, const QString &component)
{
    return appendComponent(self, component);
}

QUrl vrqURLFromUserInput(const QString &self)
{
    if (self.isNull())
        return QUrl();
    QString text = self;
    // The strict parser: the tolerant one accepts and repairs text that is no URL.
    if (!self.contains(QLatin1String("http"))) {
        text = QStringLiteral("https://%1").arg(self);
        const QUrl withScheme(text, QUrl::StrictMode);
        if (withScheme.isValid() && withScheme.port() == -1 && withScheme.path().isEmpty())
            text += QStringLiteral(":8443");
    }
    if (!self.endsWith(QLatin1Char('/')))
        text += QLatin1Char('/');
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() ? url : QUrl();
}

QString encodeForURIParam(const QString &self)
{
    if (self.isNull())
        return QString();
    return QString::fromLatin1(QUrl::toPercentEncoding(self));
}

QVariantMap parseParamsFromUrl(const QString &self)
{
    if (self.isNull())
        return {};
    const qsizetype question = self.indexOf(QLatin1Char('?'));
    const QString query = question >= 0 ? self.mid(question + 1) : self;
    QVariantMap params;
    for (const QString &piece : query.split(QLatin1Char('&'))) {
        const QStringList parts = piece.split(QLatin1Char('='));
        if (parts.size() < 2) {
            params.insert(piece, QStringLiteral(""));
            continue;
        }
        const QString value = percentDecode(QString(parts.at(1)).replace(QLatin1Char('+'), QLatin1Char(' ')));
        if (value.isNull())
            params.remove(parts.at(0));
        else
            params.insert(parts.at(0), value);
    }
    return params;
}

QString fileName(const QString &self)
{
    const QString name = self.section(QLatin1Char('?'), 0, 0).split(QLatin1Char('/')).constLast();
    return name.size() > 200 ? name.right(200) : name;
}

} // namespace zuno::support::ZUNOUrlHelpers
