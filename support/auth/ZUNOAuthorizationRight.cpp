#include "support/auth/ZUNOAuthorizationRight.h"

#include "platform/PrivilegeBackend.h"
#include "platform/PropertyList.h"
#include "support/auth/ZUNOAuthorizationErrors.h"

namespace zuno::support {

ZUNOAuthorizationRight::ZUNOAuthorizationRight(const QString &name, const QVariantMap &definition)
    : m_name(name), m_definition(definition)
{
}

std::unique_ptr<ZUNOAuthorizationRight> ZUNOAuthorizationRight::loadRightWithName(const QString &name,
                                                                                  ZUNOError *error)
{
    QVariantMap definition;
    const int status = platform::RightsDatabase::copyRightDefinition(name, &definition);
    if (status == platform::errAuthorizationSuccess)
        return std::make_unique<ZUNOAuthorizationRight>(name, definition);
    if (status != platform::errAuthorizationDenied)
        setError(error, osStatusError(status));
    return nullptr;
}

std::unique_ptr<ZUNOAuthorizationRight> ZUNOAuthorizationRight::executeWithPrivilegesRight()
{
    return loadRightWithName(ZUNOExecuteWithPrivilegesRightName);
}

std::unique_ptr<ZUNOAuthorizationRight> ZUNOAuthorizationRight::installHelperToolRight()
{
    return loadRightWithName(ZUNOInstallHelperToolRightName);
}

std::unique_ptr<ZUNOAuthorizationRight> ZUNOAuthorizationRight::modifyHelperToolRight()
{
    return loadRightWithName(ZUNOModifyHelperToolRightName);
}

QString ZUNOAuthorizationRight::description() const
{
    return platform::propertyListDescription(
        QVariantMap{{QStringLiteral("Name"), m_name}, {QStringLiteral("Definition"), m_definition}});
}

} // namespace zuno::support
