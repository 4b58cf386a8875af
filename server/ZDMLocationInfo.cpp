#include "server/ZDMLocationInfo.h"

#include "server/ZDMFieldTable.h"

namespace zuno::server {

using namespace ZDMFields;

auto ZDMLocationInfo::fields()
{
    using R = ZDMLocationInfo;
    return std::tuple(field(u"username", &R::m_userName), field(u"realname", &R::m_realName),
                      field(u"email", &R::m_email), field(u"position", &R::m_position),
                      field(u"building", &R::m_building), field(u"department", &R::m_department),
                      field(u"room", &R::m_room), field(u"phone", &R::m_phone),
                      field(u"ldap_server_id", &R::m_ldapServerID), field(u"ldap_user_id", &R::m_ldapUserID));
}

ZDM_DEFINE_RECORD(ZDMLocationInfo, ZDMBase)

} // namespace zuno::server
