#include "platform/PropertyList.h"

#include <QDateTime>
#include <QLocale>

namespace zuno::platform {

namespace {

constexpr int kIndentStep = 4;

bool isPlainWord(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool plain = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
                           QStringView(u"_$./:-").contains(c);
        if (!plain)
            return false;
    }
    return true;
}

QString quoted(const QString &text)
{
    if (isPlainWord(text))
        return text;
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'"':
            out += QStringLiteral("\\\"");
            break;
        case u'\\':
            out += QStringLiteral("\\\\");
            break;
        case u'\n':
            out += QStringLiteral("\\n");
            break;
        case u'\t':
            out += QStringLiteral("\\t");
            break;
        case u'\r':
            out += QStringLiteral("\\r");
            break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\U%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    return out + QLatin1Char('"');
}

void describe(const QVariant &value, int indent, QString &out);

void describeMap(const QVariantMap &map, int indent, QString &out)
{
    out += QStringLiteral("{\n");
    const QString pad(indent + kIndentStep, QLatin1Char(' '));
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        out += pad + quoted(it.key()) + QStringLiteral(" = ");
        describe(it.value(), indent + kIndentStep, out);
        out += QStringLiteral(";\n");
    }
    out += QString(indent, QLatin1Char(' ')) + QLatin1Char('}');
}

void describeList(const QVariantList &list, int indent, QString &out)
{
    out += QLatin1Char('(');
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (i > 0)
            out += QStringLiteral(", ");
        describe(list.at(i), indent, out);
    }
    out += QLatin1Char(')');
}

void describe(const QVariant &value, int indent, QString &out)
{
    switch (value.typeId()) {
    case QMetaType::QVariantMap:
        describeMap(value.toMap(), indent, out);
        return;
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        describeList(value.toList(), indent, out);
        return;
    case QMetaType::QByteArray:
        out += QLatin1Char('<') + QString::fromLatin1(value.toByteArray().toHex()) + QLatin1Char('>');
        return;
    case QMetaType::Bool:
        out += value.toBool() ? QLatin1Char('1') : QLatin1Char('0');
        return;
    case QMetaType::Double:
        out += QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
        return;
    case QMetaType::QDateTime:
        out += quoted(value.toDateTime().toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss +0000")));
        return;
    default:
        out += quoted(value.toString());
    }
}

} // namespace

QString propertyListDescription(const QVariant &value)
{
    QString out;
    describe(value, 0, out);
    return out;
}

} // namespace zuno::platform
