/*
 * Parses XML with libxml2 and hands out nodes as small handles that answer their name, text, XPath
 * matches and namespace addresses. Every handle made here shares ownership of the whole tree, so a
 * node found by XPath stays valid after the document's own handle is gone. A document with a
 * document type declaration is refused during the parse, before any tree is handed out. Methods
 * called on a null handle answer null or empty values.
 */
#include "platform/XmlNode.h"
#include "platform/XmlStreamGuard.h"

#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

namespace zuno::platform {

namespace {

// Without XML_PARSE_NOENT entities stay references; without XML_PARSE_DTDLOAD no outside DTD
// is read; XML_PARSE_NONET forbids every fetch.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

enum ErrorCode { NotWellFormed = 1, InvalidXPath = 2, NotANodeSet = 3 };

// Entity references kept in the tree are still expanded by every string value, without bound,
// and entities are declared only in a document type declaration: the parse stops at the
// declaration, before its declarations are read. _private marks the stop.
void refuseDocumentType(void *context, const xmlChar *, const xmlChar *, const xmlChar *)
{
    // libxml2 passes the parser context itself as the callback's user data, hence the cast;
    // _private is the field it leaves to the application.
    auto *parser = static_cast<xmlParserCtxtPtr>(context);
    parser->_private = parser;
    xmlStopParser(parser);
}

void initializeOnce()
{
    // A local static is initialized once even when several threads get here together, so the first
    // parses cannot race in the library's setup.
    static const bool initialized = [] {
        xmlInitParser();
        return true;
    }();
    (void)initialized;
}

// Makes a copy, so the caller still owns text and must free it where libxml2 allocated it, as
// stringValue does.
QString fromXmlChars(const xmlChar *text)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(text));
}

// The messages of libxml2 usually end in a line break, which would otherwise stand before the line
// number.
QString messageOf(const xmlError *error, const QString &fallback)
{
    if (!error || !error->message)
        return fallback;
    return QStringLiteral("%1 (line %2)").arg(QString::fromUtf8(error->message).trimmed()).arg(error->line);
}

} // namespace

XmlNode XmlNode::documentFromData(const QByteArray &data, ZUNOError *error)
{
    initializeOnce();
    std::unique_ptr<xmlParserCtxt, decltype(&xmlFreeParserCtxt)> context(xmlNewParserCtxt(),
                                                                         xmlFreeParserCtxt);
    // libxml2 calls this hook when it meets the document type declaration. It has to be in place
    // before the read starts.
    if (context)
        context->sax->internalSubset = refuseDocumentType;
    xmlDocPtr document = context ? xmlCtxtReadMemory(context.get(), data.constData(), int(data.size()),
                                                     nullptr, nullptr, kParseOptions)
                                 : nullptr;
    // Looked at before the document, since a stopped parse may still return part of a tree, and
    // the caller should hear the real reason instead of "not well-formed". xmlFreeDoc accepts
    // null.
    if (context && context->_private) {
        xmlFreeDoc(document);
        setError(error,
                 ZUNOError::withMessage(XmlDocumentErrorDomain, NotWellFormed, XmlDocumentTypeRefusedText));
        return {};
    }
    if (!document) {
        const xmlError *last = context ? xmlCtxtGetLastError(context.get()) : nullptr;
        setError(error, ZUNOError::withMessage(
                            XmlDocumentErrorDomain, NotWellFormed,
                            messageOf(last, QStringLiteral("The document is not well-formed XML"))));
        return {};
    }
    XmlNode node;
    // A shared_ptr<void> cannot know how to free a tree, so it carries its own deleter, which runs
    // when the last handle goes.
    node.m_document =
        std::shared_ptr<void>(document, [](void *doc) { xmlFreeDoc(static_cast<xmlDocPtr>(doc)); });
    // An xmlDoc begins with the same fields as an xmlNode, among them type, children and doc, so
    // the other methods can cast m_node to xmlNodePtr for a document too.
    node.m_node = document;
    return node;
}

QString XmlNode::name() const
{
    const auto *node = static_cast<xmlNodePtr>(m_node);
    // libxml2 gives text nodes and the like names of its own, such as "text". These come out as an
    // empty string, while a null handle gives a null one.
    if (!node || (node->type != XML_ELEMENT_NODE && node->type != XML_ATTRIBUTE_NODE))
        return isNull() ? QString() : QStringLiteral("");
    const QString local = fromXmlChars(node->name);
    if (node->ns && node->ns->prefix)
        return fromXmlChars(node->ns->prefix) + QLatin1Char(':') + local;
    return local;
}

QString XmlNode::stringValue() const
{
    if (!m_node)
        return QString();
    // Joins the text of all descendants: <a>x<b>y</b></a> gives "xy". The result is a fresh
    // allocation, freed below once it is copied.
    xmlChar *content = xmlNodeGetContent(static_cast<xmlNodePtr>(m_node));
    const QString value = content ? fromXmlChars(content) : QStringLiteral("");
    xmlFree(content);
    return value;
}

QList<XmlNode> XmlNode::nodesForXPath(const QString &xpath, ZUNOError *error) const
{
    return nodesForXPath(xpath, {}, error);
}

QList<XmlNode> XmlNode::nodesForXPath(const QString &xpath,
                                      const QList<std::pair<QString, QString>> &namespaces,
                                      ZUNOError *error) const
{
    if (!m_node)
        return {};
    auto *node = static_cast<xmlNodePtr>(m_node);
    std::unique_ptr<xmlXPathContext, decltype(&xmlXPathFreeContext)> context(xmlXPathNewContext(node->doc),
                                                                             xmlXPathFreeContext);
    if (!context)
        return {};
    // Relative paths start at this node: "b" finds its child elements b, while "//b" still
    // searches the whole document.
    context->node = node;
    // Errors are reported through the result, not printed.
    context->error = [](void *, xmlErrorPtr) {};
    // Prefixes declared in the document are not known to the expression by themselves; one that is
    // used but not listed here makes the evaluation fail. libxml2 copies both strings, so the
    // temporaries may go.
    for (const auto &[prefix, uri] : namespaces)
        xmlXPathRegisterNs(context.get(), reinterpret_cast<const xmlChar *>(prefix.toUtf8().constData()),
                           reinterpret_cast<const xmlChar *>(uri.toUtf8().constData()));
    // Clears what an earlier call on this thread left, so that the message below cannot come from
    // another failure.
    xmlResetLastError();
    const QByteArray expression = xpath.toUtf8();
    std::unique_ptr<xmlXPathObject, decltype(&xmlXPathFreeObject)> result(
        xmlXPathEval(reinterpret_cast<const xmlChar *>(expression.constData()), context.get()),
        xmlXPathFreeObject);
    if (!result) {
        setError(error, ZUNOError::withMessage(
                            XmlDocumentErrorDomain, InvalidXPath,
                            messageOf(xmlGetLastError(), QStringLiteral("Invalid XPath: %1").arg(xpath))));
        return {};
    }
    // An expression such as count(//a) evaluates well but gives a number, which is an error here.
    // A path that matches nothing gives an empty set, and so an empty list without an error.
    if (result->type != XPATH_NODESET) {
        setError(error, ZUNOError::withMessage(XmlDocumentErrorDomain, NotANodeSet,
                                               QStringLiteral("XPath gives no nodes: %1").arg(xpath)));
        return {};
    }
    QList<XmlNode> nodes;
    const xmlNodeSetPtr set = result->nodesetval;
    // The set itself may be null when nothing matched, hence the test of it in the loop's
    // condition.
    for (int i = 0; set && i < set->nodeNr; ++i) {
        if (set->nodeTab[i]->type == XML_NAMESPACE_DECL)
            continue; // an xmlNs, not a node
        XmlNode found;
        found.m_document = m_document;
        found.m_node = set->nodeTab[i];
        nodes.append(found);
    }
    return nodes;
}

namespace {

// Looks at the element's own declarations alone. A default namespace has a null prefix and is
// passed over, so an empty prefix finds nothing.
xmlNsPtr declarationIn(xmlNodePtr element, const xmlChar *prefix)
{
    for (xmlNsPtr ns = element->nsDef; ns; ns = ns->next) {
        if (ns->prefix && xmlStrEqual(ns->prefix, prefix))
            return ns;
    }
    return nullptr;
}

// The first declaration of prefix in document order below (and on) element.
xmlNsPtr firstDeclarationFrom(xmlNodePtr element, const xmlChar *prefix)
{
    // Each element is checked before its children, and those before its next sibling: in <r><a
    // xmlns:p="1"/><b xmlns:p="2"/></r> the prefix p gives "1". The recursion goes as deep as the
    // elements are nested.
    for (xmlNodePtr node = element; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE)
            continue;
        if (xmlNsPtr ns = declarationIn(node, prefix))
            return ns;
        if (xmlNsPtr ns = firstDeclarationFrom(node->children, prefix))
            return ns;
    }
    return nullptr;
}

} // namespace

QString XmlNode::namespaceUriForPrefix(const QString &prefix) const
{
    auto *node = static_cast<xmlNodePtr>(m_node);
    if (!node)
        return QString();
    const QByteArray name = prefix.toUtf8();
    const auto *prefixChars = reinterpret_cast<const xmlChar *>(name.constData());
    xmlNsPtr ns = nullptr;
    // No declaration is in scope at the document itself, so the search goes down from the root
    // element. For other nodes xmlSearchNs goes up through the ancestors and finds the declaration
    // that holds at that node.
    if (node->type == XML_DOCUMENT_NODE)
        ns = firstDeclarationFrom(xmlDocGetRootElement(node->doc), prefixChars);
    else
        ns = xmlSearchNs(node->doc, node, prefixChars);
    return ns && ns->href ? fromXmlChars(ns->href) : QString();
}

} // namespace zuno::platform
