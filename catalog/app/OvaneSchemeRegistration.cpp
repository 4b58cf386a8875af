#include "catalog/app/OvaneSchemeRegistration.h"

#include "platform/UrlOpener.h"

namespace ovane::OvaneSchemeRegistration {

bool registerHandler(const QString &executable, const QString &appTitle, QString *errorMessage)
{
    const zuno::platform::SchemeHandler handler{
        QLatin1String(Scheme),
        QLatin1String(DesktopEntryName),
        executable,
        appTitle.trimmed().isEmpty() ? QStringLiteral("Ovane") : appTitle,
        QStringLiteral("ovane"),
        QStringLiteral("System"),
    };
    return zuno::platform::UrlOpener::instance().registerHandler(handler, errorMessage);
}

} // namespace ovane::OvaneSchemeRegistration
