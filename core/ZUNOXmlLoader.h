#pragma once
// Reads an XML document into a tree of ZUNOXmlNode with Qt's event-based reader, which never
// fetches external entities or DTDs. A document with a document type declaration fails with
// ZUNOXmlNotWellFormedError before any entity it declares is expanded.
//
// Each element becomes a node named as written (no namespace processing), with its
// attributes, appended to the element being read or made the root. Character data is
// collected per run between two element events (comments and processing instructions do not
// end a run), trimmed of white space and newlines once, and appended to the element's text:
// "Tom &amp; Jerry" reads "Tom & Jerry"; in mixed content the runs are glued without a
// separator. CDATA sections and text outside the root element are not collected.
//
// Use one loader per document. A load starts a new tree; error() keeps the error of the last
// failed load. The tree outlives the loader: keep the returned root as long as it is needed.

#include "platform/ZUNOError.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class QXmlStreamReader;

namespace zuno::core {

class ZUNOXmlNode;

inline const QString ZUNOXmlParserErrorDomain = QStringLiteral("NSXMLParserErrorDomain");

enum ZUNOXmlParserError : qint64 {
    ZUNOXmlNotWellFormedError = 1,
    // The document could not be read (a file or URL).
    ZUNOXmlResourceError = 2,
    ZUNOXmlEmptyDocumentError = 4,
    ZUNOXmlPrematureDocumentEndError = 5,
};

class ZUNOXmlLoader {
public:
    ZUNOXmlLoader();
    ~ZUNOXmlLoader();
    ZUNOXmlLoader(const ZUNOXmlLoader &) = delete;
    ZUNOXmlLoader &operator=(const ZUNOXmlLoader &) = delete;

    // Parses the string's characters as they are, whatever encoding its declaration names.
    std::shared_ptr<ZUNOXmlNode> loadXmlString(const QString &xml);
    // Parses the bytes in the encoding that the document declares (UTF-8 without one).
    std::shared_ptr<ZUNOXmlNode> loadXmlData(const QByteArray &data);
    // A local file, or an http or https document fetched synchronously (the calling thread's
    // events run meanwhile; 60 seconds at most in all, timed by platform::Clock; a body of at
    // most ZUNOURLErrors::MaxResponseDataSize). A reply with an HTTP error status fails, and
    // so does any other scheme.
    std::shared_ptr<ZUNOXmlNode> loadXmlAtURL(const QUrl &url);
    // The bytes that loadXmlAtURL parses, for a reader of its own; nothing when they cannot be
    // read (error() tells why).
    std::optional<QByteArray> readDataAtURL(const QUrl &url);

    // The root of the last load, or nullptr.
    std::shared_ptr<ZUNOXmlNode> root() const { return m_root; }
    // The element being read; after a complete parse nullptr.
    ZUNOXmlNode *currentNode() const { return m_currentNode; }
    // The error of the last failed load; a null error when none failed.
    ZUNOError error() const { return m_error; }

    // ISO Latin-1 (ZUNOStringHelpers::ISOLatin1StringEncoding) after construction. Kept for
    // callers that set it: strings are parsed as characters, data and URLs by the document's
    // own declaration, so it changes no reading.
    qint64 stringEncoding() const { return m_stringEncoding; }
    void setStringEncoding(qint64 encoding) { m_stringEncoding = encoding; }

private:
    std::shared_ptr<ZUNOXmlNode> run(QXmlStreamReader &reader);
    void didStartElement(QXmlStreamReader &reader);
    void didEndElement();
    void flushText();
    std::shared_ptr<ZUNOXmlNode> fail(qint64 code, const QString &message);

    std::shared_ptr<ZUNOXmlNode> m_root;
    ZUNOXmlNode *m_currentNode = nullptr;
    ZUNOError m_error;
    qint64 m_stringEncoding;
    QString m_run;
};

} // namespace zuno::core
