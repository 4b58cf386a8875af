#pragma once
// A binding to an Active Directory domain, with its login, home and group settings.

#include "server/ZDMDirectoryBinding.h"

namespace zuno::server {

class ZDMActiveDirectoryBinding : public ZDMDirectoryBinding {
public:
    explicit ZDMActiveDirectoryBinding(const core::ZUNOXmlNode *node = nullptr);

    ZDM_FLAG(cacheLastUser, isCacheLastUser, setCacheLastUser)
    ZDM_FLAG(requireConfirmation, isRequireConfirmation, setRequireConfirmation)
    ZDM_FLAG(localHome, isLocalHome, setLocalHome)
    ZDM_FLAG(useUNCPath, isUseUNCPath, setUseUNCPath)
    ZDM_TEXT(mountStyle, setMountStyle)
    ZDM_TEXT(defaultShell, setDefaultShell)
    ZDM_TEXT(uid, setUid)
    ZDM_TEXT(userGID, setUserGID)
    ZDM_TEXT(gid, setGid)
    ZDM_FLAG(multipleDomains, isMultipleDomains, setMultipleDomains)
    ZDM_TEXT(preferredDomain, setPreferredDomain)
    ZDM_TEXT(adminGroups, setAdminGroups)

    ZDM_RECORD_STEPS
};

} // namespace zuno::server
