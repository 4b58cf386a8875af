#pragma once
// A node of a parsed XML document with XPath queries: the stand-in for the platform's XML
// document and node objects. Parsing never reaches the network, substitutes no entities and
// loads no DTD; a document with a document type declaration is refused, since every string
// value would expand the entities it declares. A node keeps its document alive; a default
// node is null.

#include "platform/ZUNOError.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>
#include <utility>

namespace zuno::platform {

inline const QString XmlDocumentErrorDomain = QStringLiteral("com.zunosoftware.platform.xml");

class XmlNode {
public:
    XmlNode() = default;

    // The document node of the parsed bytes; a null node and an error when they are not
    // well-formed XML or hold a document type declaration.
    static XmlNode documentFromData(const QByteArray &data, ZUNOError *error = nullptr);

    bool isNull() const { return m_node == nullptr; }
    // The element's or attribute's name (with its prefix); "" for other kinds of node.
    QString name() const;
    // The text of the node and all its descendants; an attribute's value.
    QString stringValue() const;
    // The nodes that the XPath expression selects from this node, in document order. An
    // empty list and an error when the expression is invalid or gives no node set.
    QList<XmlNode> nodesForXPath(const QString &xpath, ZUNOError *error = nullptr) const;
    // The same with each (prefix, namespace name) of namespaces bound for the query.
    QList<XmlNode> nodesForXPath(const QString &xpath, const QList<std::pair<QString, QString>> &namespaces,
                                 ZUNOError *error = nullptr) const;
    // The namespace name that prefix stands for here: for an element or attribute, the
    // binding in scope at it; for the document, the root element's declaration, else the
    // first declaration of the prefix in document order. Null when there is none.
    QString namespaceUriForPrefix(const QString &prefix) const;

private:
    std::shared_ptr<void> m_document;
    void *m_node = nullptr;
};

} // namespace zuno::platform
