#include "catalog/app/OvanePageScripts.h"

namespace ovane {

QString encodeSearchString(const QString &text)
{
    QString encoded = text;
    encoded.replace(QLatin1Char('<'), QStringLiteral("&#x3c;"));
    encoded.replace(QLatin1Char('>'), QStringLiteral("&#x3e;"));
    encoded.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    encoded.replace(QLatin1Char('"'), QStringLiteral("&#x27;"));
    encoded.replace(QLatin1Char('\''), QStringLiteral("&#x27;"));
    return encoded;
}

QString jsStringLiteral(const QString &text)
{
    QString literal;
    literal.reserve(text.size() + 2);
    literal += QLatin1Char('"');
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\':
            literal += QStringLiteral("\\\\");
            break;
        case '"':
            literal += QStringLiteral("\\\"");
            break;
        case '\n':
            literal += QStringLiteral("\\n");
            break;
        case '\r':
            literal += QStringLiteral("\\r");
            break;
        case 0x2028:
            literal += QStringLiteral("\\u2028");
            break;
        case 0x2029:
            literal += QStringLiteral("\\u2029");
            break;
        default:
            literal += c;
        }
    }
    literal += QLatin1Char('"');
    return literal;
}

QString searchScript(const QString &text)
{
    return QStringLiteral("search(\"%1\");").arg(encodeSearchString(text));
}

QString clearSearchScript()
{
    return QStringLiteral("clearSearch();");
}

QString showEntityScript(qint64 entityId, const QString &entityType, qint64 messageId)
{
    return QStringLiteral("showEntity(\"%1\", %2);markNotificationAsRead(\"%3\");")
        .arg(QString::number(entityId), jsStringLiteral(entityType), QString::number(messageId));
}

QString reloadPolicyXMLScript()
{
    return QStringLiteral("reloadPolicyXML();");
}

} // namespace ovane
