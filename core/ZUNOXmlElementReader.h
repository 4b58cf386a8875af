#pragma once
// Reads a document element by element, for readers that fill their records while the bytes
// stream in instead of walking a tree (ZUNOXmlLoader.h). It reads as the loader does: names as
// written (no namespace processing), attribute values, and an element's own text by the
// loader's rule (each run of character data between two tags trimmed, the runs glued, CDATA
// sections and the child elements' text left out); a document type declaration ends the
// reading as not well-formed before anything in it is expanded.
//
// The reader stands at one element at a time: the one whose start tag it read last. Whoever
// takes an element reads it to its end tag with exactly one of readText(), skipElement(), or
// readNextChild() until it answers false (reading each child it answered true for to its end
// first). A document that is not well-formed stops every reading at once: the loops end, and
// nothing read from it counts (readRestOfDocument() answers false).

#include <QString>
#include <QStringView>

class QXmlStreamAttributes;
class QXmlStreamReader;

namespace zuno::core {

class ZUNOXmlElementReader {
public:
    // Reads reader, which has read nothing yet; the reader must outlive this object.
    explicit ZUNOXmlElementReader(QXmlStreamReader &reader);
    ZUNOXmlElementReader(const ZUNOXmlElementReader &) = delete;
    ZUNOXmlElementReader &operator=(const ZUNOXmlElementReader &) = delete;

    // Moves to the root element's start tag; false when the document ends or fails before one.
    bool readRootElement();
    // Once the root element is read: reads what follows it; true when the whole document was
    // well-formed.
    bool readRestOfDocument();

    // The name of the element the reader stands at, valid until the reading goes on.
    QStringView name() const;
    // Its attributes, before its content is read.
    QXmlStreamAttributes attributes() const;
    // Its attribute of that name (the first, should it be written twice), "" for an empty
    // one; false when it has none. Only before the element's content is read.
    bool attribute(QStringView name, QString *value) const;

    // Moves to the start tag of the next child of the element being read and answers true, or
    // reads past that element's end tag and answers false.
    bool readNextChild();
    // The element's own text, read to its end tag; "" when it has none.
    QString readText();
    // The same, valid until the reading goes on: no copy for a text that is only parsed.
    QStringView readTextView();
    // Reads to the element's end tag.
    void skipElement();

private:
    QXmlStreamReader &m_reader;
    // The run of character data being read and the text made of the runs, kept to reuse their
    // buffers.
    QString m_run;
    QString m_text;
};

// A run of character data as the XML readers keep it: without white space and newlines at
// either end.
QStringView trimmedXmlRun(QStringView run);
// The value of the first attribute of that name, "" for an empty one; false when there is none.
bool xmlAttribute(const QXmlStreamAttributes &attributes, QStringView name, QString *value);

} // namespace zuno::core
