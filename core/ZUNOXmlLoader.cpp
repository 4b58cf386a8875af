#include "core/ZUNOXmlLoader.h"

#include "core/ZUNOStringHelpers.h"
#include "core/ZUNOXmlElementReader.h"
#include "core/ZUNOXmlNode.h"
#include "platform/XmlStreamGuard.h"

#include <QXmlStreamReader>

namespace zuno::core {

namespace {

qint64 errorCodeOf(const QXmlStreamReader &reader)
{
    if (reader.error() != QXmlStreamReader::PrematureEndOfDocumentError)
        return ZUNOXmlNotWellFormedError;
    return reader.characterOffset() == 0 ? ZUNOXmlEmptyDocumentError : ZUNOXmlPrematureDocumentEndError;
}

} // namespace

ZUNOXmlLoader::ZUNOXmlLoader() : m_stringEncoding(ZUNOStringHelpers::ISOLatin1StringEncoding) {}

ZUNOXmlLoader::~ZUNOXmlLoader() = default;

std::shared_ptr<ZUNOXmlNode> ZUNOXmlLoader::loadXmlString(const QString &xml)
{
    QXmlStreamReader reader(xml);
    return run(reader);
}

std::shared_ptr<ZUNOXmlNode> ZUNOXmlLoader::loadXmlData(const QByteArray &data)
{
    QXmlStreamReader reader(data);
    return run(reader);
}

std::shared_ptr<ZUNOXmlNode> ZUNOXmlLoader::run(QXmlStreamReader &reader)
{
    m_root.reset();
    m_currentNode = nullptr;
    m_run.resize(0);
    reader.setNamespaceProcessing(false);
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            didStartElement(reader);
            break;
        case QXmlStreamReader::EndElement:
            didEndElement();
            break;
        case QXmlStreamReader::Characters:
            if (m_currentNode && !reader.isCDATA())
                m_run.append(reader.text());
            break;
        case QXmlStreamReader::DTD:
            platform::refuseDocumentType(reader);
            break;
        default:
            break;
        }
    }
    if (reader.hasError()) {
        return fail(errorCodeOf(reader), QStringLiteral("%1 (line %2, column %3)")
                                             .arg(reader.errorString())
                                             .arg(reader.lineNumber())
                                             .arg(reader.columnNumber()));
    }
    return m_root;
}

void ZUNOXmlLoader::didStartElement(QXmlStreamReader &reader)
{
    flushText();
    const QStringView name = reader.qualifiedName();
    if (m_currentNode) {
        m_currentNode = m_currentNode->appendChild(name);
    } else {
        m_root = ZUNOXmlNode::create(name);
        m_currentNode = m_root.get();
    }
    const QXmlStreamAttributes attributes = reader.attributes();
    m_currentNode->reserveAttributes(attributes.size());
    for (const QXmlStreamAttribute &attribute : attributes) {
        const QStringView value = attribute.value();
        m_currentNode->appendAttribute(attribute.qualifiedName(),
                                       value.isEmpty() ? QStringLiteral("") : value.toString());
    }
}

void ZUNOXmlLoader::didEndElement()
{
    flushText();
    if (m_currentNode)
        m_currentNode = m_currentNode->parent();
}

void ZUNOXmlLoader::flushText()
{
    if (m_currentNode) {
        const QStringView text = trimmedXmlRun(m_run);
        if (!text.isEmpty())
            m_currentNode->appendText(text);
    }
    m_run.resize(0);
}

std::shared_ptr<ZUNOXmlNode> ZUNOXmlLoader::fail(qint64 code, const QString &message)
{
    m_error = ZUNOError::withMessage(ZUNOXmlParserErrorDomain, code, message);
    return nullptr;
}

} // namespace zuno::core
