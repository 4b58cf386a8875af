#pragma once
// The helper group "XPATH" on the platform's XML node. Prefixes in a path resolve through
// the document's own declarations (see XmlNode::namespaceUriForPrefix), so a list written
// under any namespace name is read the same way.

#include "platform/XmlNode.h"

#include <QList>
#include <QString>

namespace zuno::agent::XPATH {

// Every node the path selects from node, with its prefixes bound; a prefix without a
// declaration stays unbound and the query fails with an error.
QList<platform::XmlNode> nodesForXPath(const platform::XmlNode &node, const QString &xpath,
                                       ZUNOError *error = nullptr);
// The first node the path selects from node; a null node when none or on an error.
platform::XmlNode firstNodeForXPath(const platform::XmlNode &node, const QString &xpath);
// The string value of that first node; null when there is none.
QString firstStringValueForXPath(const platform::XmlNode &node, const QString &xpath);

} // namespace zuno::agent::XPATH
