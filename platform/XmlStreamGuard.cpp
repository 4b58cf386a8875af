#include "platform/XmlStreamGuard.h"

namespace zuno::platform {

bool refuseDocumentType(QXmlStreamReader &reader)
{
    if (reader.tokenType() != QXmlStreamReader::DTD)
        return false;
    reader.raiseError(XmlDocumentTypeRefusedText);
    return true;
}

bool readNextStartElement(QXmlStreamReader &reader)
{
    while (reader.readNext() != QXmlStreamReader::Invalid) {
        if (refuseDocumentType(reader))
            return false;
        if (reader.isStartElement())
            return true;
        if (reader.isEndElement() || reader.isEndDocument())
            return false;
    }
    return false;
}

} // namespace zuno::platform
