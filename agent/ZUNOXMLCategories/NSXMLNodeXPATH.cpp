#include "agent/ZUNOXMLCategories/NSXMLNodeXPATH.h"

#include <QRegularExpression>

namespace zuno::agent::XPATH {

namespace {

// The prefixes of qualified names in the path ("ns2" of "ns2:process"), not of axes ("::").
QStringList prefixesIn(const QString &xpath)
{
    static const QRegularExpression qualified(QStringLiteral("([A-Za-z_][\\w.-]*):(?!:)"));
    QStringList prefixes;
    for (const auto &match : qualified.globalMatch(xpath)) {
        const QString prefix = match.captured(1);
        const qsizetype start = match.capturedStart(1);
        const bool axis = start > 0 && xpath.at(start - 1) == QLatin1Char(':');
        if (!axis && !prefixes.contains(prefix))
            prefixes.append(prefix);
    }
    return prefixes;
}

} // namespace

QList<platform::XmlNode> nodesForXPath(const platform::XmlNode &node, const QString &xpath, ZUNOError *error)
{
    QList<std::pair<QString, QString>> namespaces;
    for (const QString &prefix : prefixesIn(xpath)) {
        const QString uri = node.namespaceUriForPrefix(prefix);
        if (!uri.isNull())
            namespaces.append({prefix, uri});
    }
    return node.nodesForXPath(xpath, namespaces, error);
}

platform::XmlNode firstNodeForXPath(const platform::XmlNode &node, const QString &xpath)
{
    const QList<platform::XmlNode> nodes = nodesForXPath(node, xpath);
    return nodes.isEmpty() ? platform::XmlNode() : nodes.first();
}

QString firstStringValueForXPath(const platform::XmlNode &node, const QString &xpath)
{
    const platform::XmlNode first = firstNodeForXPath(node, xpath);
    return first.isNull() ? QString() : first.stringValue();
}

} // namespace zuno::agent::XPATH
