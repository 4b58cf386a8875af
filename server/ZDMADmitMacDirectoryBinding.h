#pragma once
// An Active Directory binding made by the ADmitMac client, with its home folder, credential
// cache and organisational unit settings.

#include "server/ZDMActiveDirectoryBinding.h"

namespace zuno::server {

class ZDMADmitMacDirectoryBinding : public ZDMActiveDirectoryBinding {
public:
    explicit ZDMADmitMacDirectoryBinding(const core::ZUNOXmlNode *node = nullptr);

    ZDM_FLAG(mountNetworkHome, isMountNetworkHome, setMountNetworkHome)
    ZDM_TEXT(homeDirectoryType, setHomeDirectoryType)
    ZDM_TEXT(placeHomeFolders, setPlaceHomeFolders)
    ZDM_INTEGER(cachedCredentials, setCachedCredentials)
    ZDM_FLAG(addUserToLocal, isAddUserToLocal, setAddUserToLocal)
    ZDM_TEXT(usersOU, setUsersOU)
    ZDM_TEXT(groupsOU, setGroupsOU)
    ZDM_TEXT(printersOU, setPrintersOU)
    ZDM_TEXT(sharedFoldersOU, setSharedFoldersOU)
    ZDM_TEXT(homeDirectory, setHomeDirectory)

    ZDM_RECORD_STEPS
};

} // namespace zuno::server
