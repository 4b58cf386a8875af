#pragma once
// General information about the computer a configuration document was made for
// ("thisComputer/computer_info"). The server ids are texts, kept as written.
//
// sshPassword is held as the server sends it, in memory only; nothing here shows it.

#include "server/ZDMBase.h"

namespace zuno::server {

class ZDMComputerInfo : public ZDMBase {
public:
    explicit ZDMComputerInfo(const core::ZUNOXmlNode *node = nullptr);

    ZDM_INTEGER(siteId, setSiteId)
    ZDM_TEXT(siteName, setSiteName)
    ZDM_INTEGER(computerID, setComputerID)
    ZDM_TEXT(assetTag, setAssetTag)
    ZDM_TEXT(barCode1, setBarCode1)
    ZDM_TEXT(barCode2, setBarCode2)
    ZDM_TEXT(defaultFileServerID, setDefaultFileServerID)
    ZDM_TEXT(fileServerID, setFileServerID)
    ZDM_TEXT(defaultNetBootServerID, setDefaultNetBootServerID)
    ZDM_TEXT(defaultSoftwareUpdateServerID, setDefaultSoftwareUpdateServerID)
    ZDM_TEXT(sshAccount, setSshAccount)
    ZDM_TEXT(sshPassword, setSshPassword)

    ZDM_RECORD_STEPS
};

} // namespace zuno::server
