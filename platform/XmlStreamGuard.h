#pragma once
// The one rule for every document read with QXmlStreamReader: no document type declaration.
// The reader expands a declared internal entity at each reference with no bound on the total,
// so a few kilobytes can grow to gigabytes; none of the documents we read (server records,
// package descriptions, archive tables of contents) needs one. The declaration comes before
// the root element, so refusing it stops the reading before anything is expanded.

#include <QString>
#include <QXmlStreamReader>

namespace zuno::platform {

// The reader's error text for a document that holds a document type declaration.
inline const QString XmlDocumentTypeRefusedText =
    QStringLiteral("The document is not valid: document type declarations are not accepted");

// Ends the reading with an error when the reader stands at a document type declaration;
// true when it did. Call it after each readNext().
bool refuseDocumentType(QXmlStreamReader &reader);

// QXmlStreamReader::readNextStartElement() that refuses a document type declaration on the
// way (use it for the first element).
bool readNextStartElement(QXmlStreamReader &reader);

} // namespace zuno::platform
