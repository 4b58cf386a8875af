#include "catalog/sdk/OVBundle.h"

namespace ovane {

OVBundle::OVBundle(const QString &bundlePath, std::optional<OVPrincipalClass> principalClass)
    : m_bundlePath(bundlePath), m_principalClass(std::move(principalClass))
{
}

QString OVBundle::contentsPath() const
{
    return m_bundlePath + QStringLiteral("/Contents");
}

QString OVBundle::resourcePath() const
{
    return contentsPath() + QStringLiteral("/Resources");
}

} // namespace ovane
