#include "server/ZDMFields.h"

#include "core/ZUNONaturalLanguageDate.h"
#include "core/ZUNOXmlNode.h"

namespace zuno::server::ZDMFields {

namespace {

// The key's text at the node (its attribute, else its first element at the path), null when
// missing. The key goes to the node's getter over the literal's characters: no copy per key.
QString keyText(const core::ZUNOXmlNode &node, QStringView key)
{
    return node.dataForAttribute(QString::fromRawData(key.data(), key.size()));
}

} // namespace

QString textValue(const QString &text)
{
    return xmlText(text);
}

int integerValue(const QString &text)
{
    return core::ZUNOStringHelpers::intValue(text);
}

bool flagValue(const QString &text, bool defaultValue)
{
    return text.isNull() ? defaultValue : core::ZUNOStringHelpers::boolValue(text);
}

QDateTime dateValue(const QString &text)
{
    return text.isNull() ? QDateTime() : core::ZUNONaturalLanguageDate::dateFromString(text);
}

QString readText(const core::ZUNOXmlNode &node, QStringView key)
{
    return textValue(keyText(node, key));
}

int readInteger(const core::ZUNOXmlNode &node, QStringView key)
{
    return integerValue(keyText(node, key));
}

bool readFlag(const core::ZUNOXmlNode &node, QStringView key, bool defaultValue)
{
    return flagValue(keyText(node, key), defaultValue);
}

QDateTime readDate(const core::ZUNOXmlNode &node, QStringView key)
{
    return dateValue(keyText(node, key));
}

ZDMTextList readTexts(const core::ZUNOXmlNode &node, QStringView path)
{
    auto texts = std::make_shared<QStringList>();
    for (const core::ZUNOXmlNode *element : node.nodesAtPath(path))
        texts->append(ownText(*element));
    return texts;
}

ZDMTextList readTexts(core::ZUNOXmlElementReader &element, QStringView path)
{
    auto texts = std::make_shared<QStringList>();
    readElementsAtPath(element, path,
                       [&](core::ZUNOXmlElementReader &match) { texts->append(xmlText(match.readText())); });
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
