/*
 * Writes a table of contents as XML and reads it back. Writing is a plain walk down the tree by
 * free functions; reading is done by one recursive parser, in which a method starts on an
 * element's start tag and must have consumed that element when it returns. Two things can stop the
 * reading: a fault the parser finds itself, kept in m_ok and m_reason, and an XML error, which
 * stays in the stream reader. Both end the loops, and parse joins them into a single reason. Paths
 * are not in the text; they are worked out once the whole tree is read.
 */
#include "packaging/format/XarTocXml.h"
#include "platform/XmlStreamGuard.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <functional>

namespace zuno::packaging::XarTocXml {

namespace {

// Used for writing only; the parser compares local names and pays no heed to the namespace.
const QString kKeyInfoNamespace = QStringLiteral("http://www.w3.org/2000/09/xmldsig#");

void writeNumber(QXmlStreamWriter &w, const QString &name, quint64 value)
{
    w.writeTextElement(name, QString::number(value));
}

void writeChecksum(QXmlStreamWriter &w, const QString &name, const QString &style, const QString &hex)
{
    w.writeStartElement(name);
    w.writeAttribute(QStringLiteral("style"), style);
    w.writeCharacters(hex);
    w.writeEndElement();
}

// length counts the bytes as stored, size the bytes after decoding. The offset is written as it
// stands, thus it must already be relative to the heap.
void writeData(QXmlStreamWriter &w, const XarData &data)
{
    w.writeStartElement(QStringLiteral("data"));
    writeNumber(w, QStringLiteral("length"), data.length);
    writeNumber(w, QStringLiteral("offset"), data.offset);
    writeNumber(w, QStringLiteral("size"), data.size);
    // The encoding lives in an attribute. It has to follow directly, while the empty element can
    // still take one.
    w.writeEmptyElement(QStringLiteral("encoding"));
    w.writeAttribute(QStringLiteral("style"), data.encoding);
    writeChecksum(w, QStringLiteral("archived-checksum"), data.archivedChecksumStyle, data.archivedChecksum);
    writeChecksum(w, QStringLiteral("extracted-checksum"), data.extractedChecksumStyle,
                  data.extractedChecksum);
    w.writeEndElement();
}

// Null and empty differ here: null leaves the element out, while text that is empty but not null
// still gives an element.
void writeTextIfSet(QXmlStreamWriter &w, const QString &name, const QString &text)
{
    if (!text.isNull())
        w.writeTextElement(name, text);
}

// Children go inside their parent's element, after its own fields, which is the nesting the parser
// turns back into a tree. The entry's path is left out because the names already determine it.
void writeFile(QXmlStreamWriter &w, const XarEntry &entry)
{
    w.writeStartElement(QStringLiteral("file"));
    w.writeAttribute(QStringLiteral("id"), QString::number(entry.id));
    w.writeTextElement(QStringLiteral("name"), entry.name);
    w.writeTextElement(QStringLiteral("type"), entry.type);
    if (entry.type == QLatin1String("symlink")) {
        w.writeStartElement(QStringLiteral("link"));
        w.writeAttribute(QStringLiteral("type"), entry.linkType);
        w.writeCharacters(entry.linkTarget);
        w.writeEndElement();
    }
    // Four octal digits, padded with zeros: 420 is written as 0644 and 2541 as 4755. The parser
    // reads the element in base 8 to match.
    w.writeTextElement(QStringLiteral("mode"), QStringLiteral("%1").arg(entry.mode, 4, 8, QLatin1Char('0')));
    writeNumber(w, QStringLiteral("uid"), entry.uid);
    writeNumber(w, QStringLiteral("gid"), entry.gid);
    writeTextIfSet(w, QStringLiteral("user"), entry.user);
    writeTextIfSet(w, QStringLiteral("group"), entry.group);
    writeTextIfSet(w, QStringLiteral("atime"), entry.atime);
    writeTextIfSet(w, QStringLiteral("mtime"), entry.mtime);
    writeTextIfSet(w, QStringLiteral("ctime"), entry.ctime);
    writeNumber(w, QStringLiteral("inode"), entry.inode);
    writeNumber(w, QStringLiteral("deviceno"), entry.deviceno);
    if (entry.data)
        writeData(w, *entry.data);
    for (const XarEntry &child : entry.children)
        writeFile(w, child);
    w.writeEndElement();
}

// Call this right after the start tag is written and before any content, since it begins with an
// attribute of that element.
void writeRange(QXmlStreamWriter &w, const XarHeapRange &range)
{
    w.writeAttribute(QStringLiteral("style"), range.style);
    writeNumber(w, QStringLiteral("offset"), range.offset);
    writeNumber(w, QStringLiteral("size"), range.size);
}

void writeSignature(QXmlStreamWriter &w, const XarSignature &signature)
{
    w.writeStartElement(QStringLiteral("signature"));
    writeRange(w, signature.range);
    w.writeStartElement(QStringLiteral("KeyInfo"));
    // Declared after the start of KeyInfo, the namespace applies to that element and what lies
    // within it, and the rest of the TOC stays outside.
    w.writeDefaultNamespace(kKeyInfoNamespace);
    w.writeStartElement(QStringLiteral("X509Data"));
    for (const QByteArray &certificate : signature.certificates)
        w.writeTextElement(QStringLiteral("X509Certificate"), QString::fromLatin1(certificate.toBase64()));
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement();
}

// Reads the TOC element by element; the first fault ends the reading with its reason.
class TocParser {
public:
    explicit TocParser(const QByteArray &xml) : m_xml(xml) {}

    // Fills toc as it goes, so after a false answer it may hold part of the entries. Files are
    // appended to those already in toc, which should therefore start out empty.
    bool parse(XarToc *toc, QString *reason)
    {
        // What is read is written again (a signed copy): only a Unicode encoding gives back
        // the characters it was read with.
        const QString encoding = m_xml.readNext() == QXmlStreamReader::StartDocument
                                     ? m_xml.documentEncoding().toString().toUpper()
                                     : QString();
        // A text that names no encoding passes, as XML then implies a Unicode one. The name was
        // put in upper case, which lets "utf-8" through, while "ISO-8859-1" is refused.
        if (!encoding.isEmpty() && !encoding.startsWith(QLatin1String("UTF-8")) &&
            !encoding.startsWith(QLatin1String("UTF-16")))
            return fail(reason, QStringLiteral("table of contents in the encoding %1").arg(encoding));
        // If the token already read is the root's start tag, no further one may be fetched: that
        // would step past the root to its first child.
        const bool atRoot = !platform::refuseDocumentType(m_xml) &&
                            (m_xml.isStartElement() || platform::readNextStartElement(m_xml));
        // A custom error is one raised by calling code and not by the XML syntax check, and its
        // text says more than the general reason. The test for toc runs last because it moves the
        // reader on.
        if (!atRoot || m_xml.name() != QLatin1String("xar") || !enter(QStringLiteral("toc")))
            return fail(reason, m_xml.error() == QXmlStreamReader::CustomError
                                    ? m_xml.errorString()
                                    : QStringLiteral("no xar table of contents"));
        while (m_ok && m_xml.readNextStartElement())
            readTocChild(toc);
        // A syntax error ends the loops while m_ok is still true, and only then is the stream's
        // text the reason. A fault noted by the parser itself keeps its own.
        if (m_ok && m_xml.hasError())
            m_reason = m_xml.errorString();
        if (!m_ok || m_xml.hasError())
            return fail(reason, m_reason);
        // This has to wait for the end of the reading: a name element may come after the nested
        // files whose paths depend on it.
        for (XarEntry &entry : toc->files)
            setPaths(entry, QString());
        return true;
    }

private:
    // Moves the reader even when the name does not match, so a failed call cannot be followed by a
    // try with another name.
    bool enter(const QString &name) { return m_xml.readNextStartElement() && m_xml.name() == name; }

    bool fail(QString *reason, const QString &text)
    {
        *reason = text;
        return false;
    }

    // Only the first fault sets the reason; later ones are often its results. Clearing m_ok ends
    // every reading loop on the way out.
    void invalid(const QString &what)
    {
        if (m_ok)
            m_reason = QStringLiteral("invalid %1 in the table of contents").arg(what);
        m_ok = false;
    }

    // Consumes the current element up to its end tag. Text in nested elements is joined in, not
    // refused: a<b>c</b> reads as "ac".
    QString text() { return m_xml.readElementText(QXmlStreamReader::IncludeChildElements); }

    // Gives 0 and notes a fault when the text is empty, no number in that base, or above the
    // 64-bit range. Callers may store the result unchecked, since m_ok then fails the whole parse.
    quint64 number(int base = 10)
    {
        // Copied before text() is called, which moves the reader off the element and its name.
        const QString element = m_xml.name().toString();
        bool ok = false;
        const quint64 value = text().trimmed().toULongLong(&ok, base);
        if (!ok)
            invalid(QStringLiteral("<%1>").arg(element));
        return value;
    }

    // Works only while the reader stands on the start tag; callers take the style before they read
    // any content. A missing attribute gives an empty string.
    QString style() const { return m_xml.attributes().value(QStringLiteral("style")).toString(); }

    // Every branch must consume its element, or the loop in parse would lose its place. A repeated
    // checksum writes over the earlier fields, a repeated signature starts afresh. Top-level files
    // have depth 1.
    void readTocChild(XarToc *toc)
    {
        const auto name = m_xml.name();
        if (name == QLatin1String("creation-time"))
            toc->creationTime = text();
        else if (name == QLatin1String("checksum"))
            readRange(&toc->checksum);
        else if (name == QLatin1String("signature"))
            readSignature(&toc->signature.emplace());
        else if (name == QLatin1String("file"))
            readFile(&toc->files.emplace_back(), 1);
        else
            m_xml.skipCurrentElement();
    }

    void readRange(XarHeapRange *range)
    {
        range->style = style();
        while (m_ok && m_xml.readNextStartElement()) {
            if (!readRangeChild(range))
                m_xml.skipCurrentElement();
        }
    }

    // The offset or size of a checksum or signature; false for other children.
    bool readRangeChild(XarHeapRange *range)
    {
        // On false the reader has not moved, which leaves the caller to read the element or skip
        // it.
        const auto name = m_xml.name();
        if (name == QLatin1String("offset"))
            range->offset = number();
        else if (name == QLatin1String("size"))
            range->size = number();
        else
            return false;
        return true;
    }

    void readSignature(XarSignature *signature)
    {
        signature->range.style = style();
        while (m_ok && m_xml.readNextStartElement()) {
            if (readRangeChild(&signature->range))
                continue;
            if (m_xml.name() == QLatin1String("KeyInfo"))
                forEachChild(QStringLiteral("X509Data"), [&] {
                    // Certificates from several X509Data elements end up in one list, in document
                    // order.
                    forEachChild(QStringLiteral("X509Certificate"), [&] {
                        // The default decoding passes over characters outside the base64 alphabet,
                        // so text wrapped into lines decodes the same as one long line.
                        signature->certificates.append(QByteArray::fromBase64(text().toLatin1()));
                    });
                });
            else
                m_xml.skipCurrentElement();
        }
    }

    // Calls read for each child element of that name (which must consume it) and skips
    // the others.
    void forEachChild(const QString &name, const std::function<void()> &read)
    {
        while (m_ok && m_xml.readNextStartElement()) {
            if (m_xml.name() == name)
                read();
            else
                m_xml.skipCurrentElement();
        }
    }

    // The order matters: the style is an attribute of the start tag, which text() leaves behind.
    QString checksum(QString *checksumStyle)
    {
        *checksumStyle = style();
        return text().trimmed();
    }

    void readData(XarData *data)
    {
        while (m_ok && m_xml.readNextStartElement()) {
            const auto name = m_xml.name();
            if (name == QLatin1String("length")) {
                data->length = number();
            } else if (name == QLatin1String("offset")) {
                data->offset = number();
            } else if (name == QLatin1String("size")) {
                data->size = number();
            } else if (name == QLatin1String("encoding")) {
                data->encoding = style();
                // Reading an attribute does not consume the element. Without the skip, the loop
                // would next meet the end tag of encoding, take it for the end of data and miss
                // the fields after it.
                m_xml.skipCurrentElement();
            } else if (name == QLatin1String("archived-checksum")) {
                data->archivedChecksum = checksum(&data->archivedChecksumStyle);
            } else if (name == QLatin1String("extracted-checksum")) {
                data->extractedChecksum = checksum(&data->extractedChecksumStyle);
            } else {
                m_xml.skipCurrentElement();
            }
        }
    }

    // Depth 1024 is still read and 1025 refused; the 100000th entry is read and the next refused.
    // A refusal leaves the element unconsumed, which does no harm because m_ok stops every loop
    // above. The depth bound also limits the recursion here and in setPaths.
    void readFile(XarEntry *entry, int depth)
    {
        if (depth > kMaxDepth) {
            m_reason = QStringLiteral("files nested too deeply in the table of contents");
            m_ok = false;
            return;
        }
        if (++m_entries > kMaxEntries) {
            m_reason = QStringLiteral("more than %1 files in the table of contents").arg(kMaxEntries);
            m_ok = false;
            return;
        }
        // Unlike the number elements, a missing or unreadable id is no fault and becomes 0.
        entry->id = m_xml.attributes().value(QStringLiteral("id")).toULongLong();
        while (m_ok && m_xml.readNextStartElement())
            readFileChild(entry, depth);
    }

    // entry points into its parent's list. That list does not grow until this entry is read to its
    // end, as the next sibling is appended only afterwards, so the pointer stays valid through the
    // recursion.
    void readFileChild(XarEntry *entry, int depth)
    {
        const auto name = m_xml.name();
        if (name == QLatin1String("file"))
            readFile(&entry->children.emplace_back(), depth + 1);
        else if (name == QLatin1String("data"))
            readData(&entry->data.emplace());
        else if (name == QLatin1String("link"))
            readLink(entry);
        else if (name == QLatin1String("mode"))
            entry->mode = quint32(number(8));
        else if (name == QLatin1String("uid"))
            entry->uid = quint32(number());
        else if (name == QLatin1String("gid"))
            entry->gid = quint32(number());
        else if (name == QLatin1String("inode"))
            entry->inode = number();
        else if (name == QLatin1String("deviceno"))
            entry->deviceno = number();
        else if (QString *field = textField(entry, name))
            *field = text();
        else
            m_xml.skipCurrentElement();
    }

    void readLink(XarEntry *entry)
    {
        entry->linkType = m_xml.attributes().value(QStringLiteral("type")).toString();
        entry->linkTarget = text();
    }

    // Maps the plain text elements to their members, so a new one needs only a row here. Null
    // means the name is not in the table, and the caller skips the element.
    static QString *textField(XarEntry *entry, QStringView name)
    {
        const std::pair<const char *, QString XarEntry::*> fields[] = {
            {"name", &XarEntry::name},   {"type", &XarEntry::type},   {"user", &XarEntry::user},
            {"group", &XarEntry::group}, {"atime", &XarEntry::atime}, {"mtime", &XarEntry::mtime},
            {"ctime", &XarEntry::ctime},
        };
        for (const auto &[key, member] : fields) {
            if (name == QLatin1String(key))
                return &(entry->*member);
        }
        return nullptr;
    }

    // A file "a" in the top-level folder "Contents" gets the path "Contents/a"; top-level entries
    // get their bare name, with no slash in front.
    static void setPaths(XarEntry &entry, const QString &parent)
    {
        entry.path = parent.isEmpty() ? entry.name : parent + u'/' + entry.name;
        for (XarEntry &child : entry.children)
            setPaths(child, entry.path);
    }

    QXmlStreamReader m_xml;
    // Counts over the whole tree, not per folder.
    qsizetype m_entries = 0;
    // False after the first fault the parser found itself. XML syntax errors do not show here; ask
    // m_xml for those.
    bool m_ok = true;
    QString m_reason;
};

} // namespace

QByteArray write(const XarToc &toc)
{
    QByteArray xml;
    QXmlStreamWriter w(&xml);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("xar"));
    w.writeStartElement(QStringLiteral("toc"));
    w.writeTextElement(QStringLiteral("creation-time"), toc.creationTime);
    w.writeStartElement(QStringLiteral("checksum"));
    writeRange(w, toc.checksum);
    w.writeEndElement();
    if (toc.signature)
        writeSignature(w, *toc.signature);
    for (const XarEntry &entry : toc.files)
        writeFile(w, entry);
    // Also closes the toc and xar elements, which are still open at this point.
    w.writeEndDocument();
    return xml;
}

bool read(const QByteArray &xml, XarToc *toc, QString *reason)
{
    return TocParser(xml).parse(toc, reason);
}

} // namespace zuno::packaging::XarTocXml
