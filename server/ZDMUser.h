#pragma once
// A directory or local user, as a computer record holds it and as ZDMUsers lists them. Its
// building and department are records that carry only the names the user's element gives;
// they are not looked up anywhere.

#include "server/ZDMBase.h"
#include "server/ZDMBuilding.h"
#include "server/ZDMDepartment.h"

namespace zuno::server {

class ZDMUser : public ZDMBase {
public:
    explicit ZDMUser(const core::ZUNOXmlNode *node = nullptr);

    ZDM_FLAG(isAdmin, isAdmin, setIsAdmin)
    ZDM_RECORD(ZDMBuilding, building, setBuilding)
    ZDM_RECORD(ZDMDepartment, department, setDepartment)
    ZDM_TEXT(email, setEmail, ZDMFields::emptyText())
    ZDM_FLAG(isFromLdap, isFromLdap, setIsFromLdap)
    ZDM_INTEGER(ldapServerID, setLdapServerID)
    ZDM_TEXT(ldapUserID, setLdapUserID, ZDMFields::emptyText())
    ZDM_TEXT(phone, setPhone, ZDMFields::emptyText())
    ZDM_TEXT(position, setPosition, ZDMFields::emptyText())
    ZDM_TEXT(realName, setRealName, ZDMFields::emptyText())
    ZDM_TEXT(room, setRoom, ZDMFields::emptyText())
    ZDM_TEXT(username, setUsername, ZDMFields::emptyText())

    ZDM_RECORD_STEPS
};

} // namespace zuno::server
