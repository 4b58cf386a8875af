#include "agent/BlacklistedItem.h"

namespace zuno::agent {

namespace {

// A missing text prints as the platform prints a missing object.
QString orNull(const QString &text)
{
    return text.isNull() ? QStringLiteral("(null)") : text;
}

QString dictionaryDescription(const QMap<QString, QString> &dictionary)
{
    QString text = QStringLiteral("{\n");
    for (auto it = dictionary.cbegin(); it != dictionary.cend(); ++it)
        text += QStringLiteral("    \"%1\" = \"%2\";\n").arg(it.key(), it.value());
    return text + QLatin1Char('}');
}

} // namespace

QString BlacklistedItem::getBoolVal(bool value)
{
    return value ? QStringLiteral("YES") : QStringLiteral("NO");
}

QString BlacklistedItem::description() const
{
    return QStringLiteral("ID: %1\nName: %2\nProcess: %3\nRequire Exact Match: %4\nMessage: %5\nNotify: %6\n"
                          "Kill: %7\nDelete: %8\nWhitelist:%9")
        .arg(orNull(m_blacklistID), orNull(m_name), orNull(m_process), getBoolVal(m_requireExactMatch),
             orNull(m_message), getBoolVal(m_notify), getBoolVal(m_killApp), getBoolVal(m_deleteApp),
             dictionaryDescription(m_whitelistedUsers));
}

} // namespace zuno::agent
