#pragma once
// Where the computer a configuration document was made for stands and who uses it
// ("thisComputer/location_info"); building and department are names.

#include "server/ZDMBase.h"

namespace zuno::server {

class ZDMLocationInfo : public ZDMBase {
public:
    explicit ZDMLocationInfo(const core::ZUNOXmlNode *node = nullptr);

    ZDM_TEXT(userName, setUserName)
    ZDM_TEXT(realName, setRealName)
    ZDM_TEXT(email, setEmail)
    ZDM_TEXT(position, setPosition)
    ZDM_TEXT(building, setBuilding)
    ZDM_TEXT(department, setDepartment)
    ZDM_TEXT(room, setRoom)
    ZDM_TEXT(phone, setPhone)
    ZDM_TEXT(ldapServerID, setLdapServerID)
    ZDM_TEXT(ldapUserID, setLdapUserID)

    ZDM_RECORD_STEPS
};

} // namespace zuno::server
