#pragma once
// Reads an XML plug-in file's events into web plug-ins: "title", "subtitle", "url" and
// "imagepath" set the plug-in being built from their element's text, and the end of a
// "plugin" element finishes it. An element's text is what was found since the latest start
// tag, CDATA left out, unaltered (line breaks and indentation are part of it), fixed at the
// element's end tag. Values outside any "plugin" element go to the plug-in being built then.
// One delegate serves one parse, on one thread.

#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace ovane {

class OVPlugin;
class OVPluginProtocol;

class OVPluginParserDelegate {
public:
    // The element that ends a plug-in.
    static inline const QString pluginElementName = QStringLiteral("plugin");

    OVPluginParserDelegate();
    ~OVPluginParserDelegate();

    void didStartElement(const QString &name);
    // Character data; nothing for a CDATA section.
    void foundCharacters(const QString &text, bool isCDATA);
    void didEndElement(const QString &name);

    // The finished plug-ins in file order; nothing when there are none.
    std::optional<QList<std::shared_ptr<OVPluginProtocol>>> array() const;

    // The plug-ins of the XML text: those whose "plugin" element ended before the end of the
    // text or before the first error. A document type declaration is refused where it stands
    // (platform/XmlStreamGuard.h), so no entity is ever declared, expanded or fetched; unless
    // it declares a property list, refusal gets the reader's error.
    static std::optional<QList<std::shared_ptr<OVPluginProtocol>>> parse(const QByteArray &xml,
                                                                         QString *refusal = nullptr);

private:
    // The plug-in being built, an empty OVPlugin at first.
    OVPlugin &building();

    std::shared_ptr<OVPlugin> m_plugin;
    QString m_buffer;
    QList<std::shared_ptr<OVPluginProtocol>> m_plugins;
};

} // namespace ovane
