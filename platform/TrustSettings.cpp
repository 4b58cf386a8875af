#include "platform/TrustSettings.h"

#include "platform/Injectable.h"

namespace zuno::platform {

TrustSettings &TrustSettings::instance()
{
    return Injectable<TrustSettings, FileTrustSettings>::instance();
}

void TrustSettings::install(TrustSettings *settings)
{
    Injectable<TrustSettings, FileTrustSettings>::install(settings);
}

QList<Certificate> trustedRoots()
{
    const TrustSettings &settings = TrustSettings::instance();
    return settings.fullyTrusted(TrustSettingsDomainAdmin) + settings.fullyTrusted(TrustSettingsDomainUser);
}

} // namespace zuno::platform
