#include "catalog/app/OVPluginParserDelegate.h"

#include "catalog/sdk/OVPlugin.h"
#include "platform/XmlStreamGuard.h"

#include <QXmlStreamReader>

namespace ovane {

OVPluginParserDelegate::OVPluginParserDelegate() = default;

OVPluginParserDelegate::~OVPluginParserDelegate() = default;

void OVPluginParserDelegate::didStartElement(const QString &)
{
    m_buffer.clear();
}

void OVPluginParserDelegate::foundCharacters(const QString &text, bool isCDATA)
{
    if (!isCDATA)
        m_buffer += text;
}

void OVPluginParserDelegate::didEndElement(const QString &name)
{
    // A copy of the buffer, so that the value stays as it was at the end tag.
    const QString value = m_buffer;
    if (name == QLatin1String("title"))
        building().setTitle(value);
    else if (name == QLatin1String("subtitle"))
        building().setSubtitle(value);
    else if (name == QLatin1String("url"))
        building().setUrl(value);
    else if (name == QLatin1String("imagepath"))
        building().setImageWithFile(value);
    if (name == pluginElementName) {
        building();
        m_plugins << std::move(m_plugin);
    }
}

OVPlugin &OVPluginParserDelegate::building()
{
    // Made when first needed, so that a parse leaves no unused plug-in behind.
    if (!m_plugin)
        m_plugin = makePlugin<OVPlugin>();
    return *m_plugin;
}

std::optional<QList<std::shared_ptr<OVPluginProtocol>>> OVPluginParserDelegate::array() const
{
    if (m_plugins.isEmpty())
        return std::nullopt;
    return m_plugins;
}

std::optional<QList<std::shared_ptr<OVPluginProtocol>>> OVPluginParserDelegate::parse(const QByteArray &xml,
                                                                                      QString *refusal)
{
    OVPluginParserDelegate delegate;
    QXmlStreamReader reader(xml);
    // Elements go by the name written in the file, prefix and all.
    reader.setNamespaceProcessing(false);
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            delegate.didStartElement(reader.qualifiedName().toString());
            break;
        case QXmlStreamReader::Characters:
            delegate.foundCharacters(reader.text().toString(), reader.isCDATA());
            break;
        case QXmlStreamReader::EndElement:
            delegate.didEndElement(reader.qualifiedName().toString());
            break;
        case QXmlStreamReader::DTD: {
            // Refused before any entity is expanded. A property list declares its own type:
            // that file is the property-list reader's, not a plug-in file refused.
            const bool propertyList = reader.dtdName() == QLatin1String("plist");
            zuno::platform::refuseDocumentType(reader);
            if (refusal && !propertyList)
                *refusal = reader.errorString();
            break;
        }
        default:
            break;
        }
    }
    return delegate.array();
}

} // namespace ovane
