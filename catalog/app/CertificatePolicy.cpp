#include "catalog/app/CertificatePolicy.h"

#include "catalog/app/OvaneClientPreferences.h"
#include "catalog/sdk/AppServices.h"
#include "catalog/sdk/OVPlugin.h"
#include "core/NSURLRequestWithIgnoreSSL.h"

#include <QUrl>

namespace ovane {

namespace CertificatePolicy {

bool allows(const QString &currentPluginIdentifier, bool allowInvalidCertificate, const QString &vrqURL,
            const QString &host)
{
    if (currentPluginIdentifier != ZUNO_OVANE_PLUGIN_ID || !allowInvalidCertificate || host.isEmpty())
        return false;
    const QString serverHost = QUrl(vrqURL).host();
    return !serverHost.isEmpty() && serverHost.compare(host, Qt::CaseInsensitive) == 0;
}

bool allowsForHost(const OvaneClientPreferences &preferences, const QString &host)
{
    AppServices *services = AppServices::instance();
    const std::shared_ptr<OVPluginProtocol> current = services ? services->currentPlugin() : nullptr;
    const bool allowed = allows(current ? current->pluginID() : QString(),
                                preferences.allowInvalidCertificate(), preferences.vrqURL(), host);
    if (allowed)
        AppServices::log(QStringLiteral("WARNING: accepting an untrusted certificate for %1").arg(host));
    return allowed;
}

void install(std::shared_ptr<const OvaneClientPreferences> preferences)
{
    zuno::core::NSURLRequestWithIgnoreSSL::setHostDecision(
        [preferences = std::move(preferences)](const QString &host) {
            return preferences && allowsForHost(*preferences, host);
        });
}

} // namespace CertificatePolicy

} // namespace ovane
