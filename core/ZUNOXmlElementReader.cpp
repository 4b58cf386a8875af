#include "core/ZUNOXmlElementReader.h"

#include "core/ZUNOStringHelpers.h"
#include "platform/XmlStreamGuard.h"

#include <QXmlStreamReader>

namespace zuno::core {

QStringView trimmedXmlRun(QStringView run)
{
    qsizetype begin = 0;
    qsizetype end = run.size();
    while (begin < end && ZUNOStringHelpers::isWhiteSpaceOrNewline(run[begin]))
        ++begin;
    while (end > begin && ZUNOStringHelpers::isWhiteSpaceOrNewline(run[end - 1]))
        --end;
    return run.sliced(begin, end - begin);
}

ZUNOXmlElementReader::ZUNOXmlElementReader(QXmlStreamReader &reader) : m_reader(reader)
{
    m_reader.setNamespaceProcessing(false);
}

bool ZUNOXmlElementReader::readRootElement()
{
    return platform::readNextStartElement(m_reader);
}

bool ZUNOXmlElementReader::readRestOfDocument()
{
    while (!m_reader.atEnd()) {
        m_reader.readNext();
        platform::refuseDocumentType(m_reader);
    }
    return !m_reader.hasError();
}

QStringView ZUNOXmlElementReader::name() const
{
    return m_reader.qualifiedName();
}

QXmlStreamAttributes ZUNOXmlElementReader::attributes() const
{
    return m_reader.attributes();
}

bool ZUNOXmlElementReader::attribute(QStringView name, QString *value) const
{
    return xmlAttribute(m_reader.attributes(), name, value);
}

bool xmlAttribute(const QXmlStreamAttributes &attributes, QStringView name, QString *value)
{
    for (const QXmlStreamAttribute &attribute : attributes) {
        if (attribute.qualifiedName() == name) {
            const QStringView text = attribute.value();
            *value = text.isEmpty() ? QStringLiteral("") : text.toString();
            return true;
        }
    }
    return false;
}

bool ZUNOXmlElementReader::readNextChild()
{
    while (!m_reader.atEnd()) {
        switch (m_reader.readNext()) {
        case QXmlStreamReader::StartElement:
            return true;
        case QXmlStreamReader::EndElement:
            return false;
        default:
            break;
        }
    }
    return false;
}

QString ZUNOXmlElementReader::readText()
{
    const QStringView text = readTextView();
    return text.isEmpty() ? QStringLiteral("") : text.toString();
}

QStringView ZUNOXmlElementReader::readTextView()
{
    m_text.resize(0);
    m_run.resize(0);
    // A run ends at a tag: the child's start (whose own runs are the child's) or the end.
    auto endRun = [&] {
        m_text.append(trimmedXmlRun(m_run));
        m_run.resize(0);
    };
    while (!m_reader.atEnd()) {
        switch (m_reader.readNext()) {
        case QXmlStreamReader::Characters:
            if (!m_reader.isCDATA())
                m_run.append(m_reader.text());
            break;
        case QXmlStreamReader::StartElement:
            endRun();
            m_reader.skipCurrentElement();
            break;
        case QXmlStreamReader::EndElement:
            endRun();
            return m_text;
        default:
            break;
        }
    }
    return m_text;
}

void ZUNOXmlElementReader::skipElement()
{
    m_reader.skipCurrentElement();
}

} // namespace zuno::core
