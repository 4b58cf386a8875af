#include "agent/ZUNOSecurity/ZUNOSecurityAccess.h"

#include "agent/ZUNOSecurity/ZUNOSecurityError.h"

namespace zuno::agent {

std::shared_ptr<ZUNOSecurityAccess>
ZUNOSecurityAccess::accessForApplicationsAtPaths(const QStringList &paths, const QString &descriptor,
                                                 ZUNOError *error)
{
    platform::KeychainAccess access;
    if (!ZUNOSecurityError::assignErrorFromStatus(
            platform::KeychainAccess::forApplications(paths, descriptor, &access).status, error))
        return nullptr;
    return std::make_shared<ZUNOSecurityAccess>(access);
}

std::shared_ptr<ZUNOSecurityAccess> ZUNOSecurityAccess::accessForOnlyRoot(ZUNOError *)
{
    return std::make_shared<ZUNOSecurityAccess>(platform::KeychainAccess::onlyRoot());
}

} // namespace zuno::agent
