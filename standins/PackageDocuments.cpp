/*
 * Streams through two kinds of installer XML and copies the few values wanted into the caller's
 * variables, giving up with a reason on a refused document type.
 */
#include "standins/PackageDocuments.h"

#include "platform/XmlStreamGuard.h"

#include <QUrl>
#include <QXmlStreamReader>

namespace zuno::platform::standin {

bool installLocation(const QByteArray &packageInfo, QString *location, QString *reason)
{
    QXmlStreamReader xml(packageInfo);
    if (platform::readNextStartElement(xml) && xml.name() == QLatin1String("pkg-info"))
        *location = xml.attributes().value(QLatin1String("install-location")).toString();
    // Only a custom error counts as a refusal. Another root element answers true and leaves the
    // caller's location as it was.
    if (xml.error() != QXmlStreamReader::CustomError)
        return true;
    *reason = QStringLiteral("PackageInfo: ") + xml.errorString();
    return false;
}

bool readDistribution(const QByteArray &text, QString *title, QStringList *components, QString *reason)
{
    QXmlStreamReader xml(text);
    while (!xml.atEnd()) {
        xml.readNext();
        if (platform::refuseDocumentType(xml)) {
            *reason = QStringLiteral("Distribution: ") + xml.errorString();
            return false;
        }
        if (!xml.isStartElement())
            continue;
        // The first title with any text wins, provided the caller passes an empty string.
        if (xml.name() == QLatin1String("title") && title->isEmpty()) {
            *title = xml.readElementText().trimmed();
        } else if (xml.name() == QLatin1String("pkg-ref")) {
            // "#My%20App.pkg" gives "My App.pkg". References without "#" are passed over, and a
            // repeated name keeps its first place.
            const QString reference = xml.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
            const QString name = QUrl::fromPercentEncoding(reference.mid(1).toUtf8());
            if (reference.startsWith(QLatin1Char('#')) && !components->contains(name))
                *components << name;
        }
    }
    return true;
}

} // namespace zuno::platform::standin
