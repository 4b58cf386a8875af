#include "server/ZDMFields.h"

#include "core/ZUNOXmlNode.h"

namespace zuno::server::ZDMFields {

namespace {

// The key as the node's getters take it, over the literal's characters: no copy per key.
QString keyString(QStringView key)
{
    return QString::fromRawData(key.data(), key.size());
}

} // namespace

QString readText(const core::ZUNOXmlNode &node, QStringView key)
{
    return xmlText(node.stringForAttribute(keyString(key)));
}

int readInteger(const core::ZUNOXmlNode &node, QStringView key)
{
    // intForAttribute with the default 0, without writing the default out for every key.
    return core::ZUNOStringHelpers::intValue(node.stringForAttribute(keyString(key)));
}

bool readFlag(const core::ZUNOXmlNode &node, QStringView key, bool defaultValue)
{
    return node.boolForAttribute(keyString(key), defaultValue);
}

QDateTime readDate(const core::ZUNOXmlNode &node, QStringView key)
{
    return node.dateForAttribute(keyString(key));
}

ZDMTextList readTexts(const core::ZUNOXmlNode &node, QStringView path)
{
    auto texts = std::make_shared<QStringList>();
    for (const core::ZUNOXmlNode *element : node.nodesAtPath(path))
        texts->append(ownText(*element));
    return texts;
}

QString ownText(const core::ZUNOXmlNode &node)
{
    return xmlText(node.text());
}

ZDMTextList copied(const ZDMTextList &list)
{
    return std::make_shared<QStringList>(list ? *list : QStringList());
}

bool equalTexts(const QString &first, const QString &second)
{
    return !first.isNull() && !second.isNull() && first == second;
}

bool equalOrBothNone(const QString &first, const QString &second)
{
    return first.isNull() || second.isNull() ? first.isNull() && second.isNull() : first == second;
}

core::ZUNOStringHelpers::ComparisonResult compareCaseInsensitive(const QString &first, const QString &second)
{
    using core::ZUNOStringHelpers::orderingOf;
    if (first.isNull() || second.isNull())
        return orderingOf(int(second.isNull()) - int(first.isNull()));
    return orderingOf(QString::compare(first, second, Qt::CaseInsensitive));
}

QString described(const QString &text)
{
    return text.isNull() ? QStringLiteral("(null)") : text;
}

} // namespace zuno::server::ZDMFields
