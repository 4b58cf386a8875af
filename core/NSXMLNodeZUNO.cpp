#include "core/NSXMLNodeZUNO.h"

namespace zuno::core::ZUNO {

platform::XmlNode firstNodeForXPath(const platform::XmlNode &node, const QString &xpath)
{
    const QList<platform::XmlNode> nodes = node.nodesForXPath(xpath);
    return nodes.isEmpty() ? platform::XmlNode() : nodes.first();
}

QString stringAtXPath(const platform::XmlNode &node, const QString &xpath)
{
    return firstNodeForXPath(node, xpath).stringValue();
}

} // namespace zuno::core::ZUNO
