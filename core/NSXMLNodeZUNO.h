#pragma once
// The helper group "ZUNO" on the platform's XML node: the first result of an XPath query.
// A document comes from platform::XmlNode::documentFromData.

#include "platform/XmlNode.h"

#include <QString>

namespace zuno::core::ZUNO {

// The first node that the XPath expression selects from node; a null node when it selects
// none or the expression is invalid.
platform::XmlNode firstNodeForXPath(const platform::XmlNode &node, const QString &xpath);
// The string value of that first node; null when there is none.
QString stringAtXPath(const platform::XmlNode &node, const QString &xpath);

} // namespace zuno::core::ZUNO
