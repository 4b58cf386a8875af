#include "ZUNOXml.h"

#include <QList>
#include <QPair>

namespace zuno::support::ZUNOXml {

namespace {

// "&" comes first when encoding and last when decoding, so no entity is read twice.
const QList<QPair<QString, QString>> &entities()
{
    static const QList<QPair<QString, QString>> table = {
        {QStringLiteral("&"), QStringLiteral("&amp;")},  {QStringLiteral("\""), QStringLiteral("&quot;")},
        {QStringLiteral("'"), QStringLiteral("&apos;")}, {QStringLiteral("<"), QStringLiteral("&lt;")},
        {QStringLiteral(">"), QStringLiteral("&gt;")},
    };
    return table;
}

} // namespace

QString xmlEntityEncode(const QString &self)
{
    QString text = self;
    for (const auto &[character, entity] : entities())
        text.replace(character, entity);
    return text;
}

QString xmlEntityDecode(const QString &self)
{
    QString text = self;
    for (auto it = entities().crbegin(); it != entities().crend(); ++it)
        text.replace(it->second, it->first);
    return text;
}

} // namespace zuno::support::ZUNOXml
