#include "server/ZDMSshAccount.h"

#include "server/ZDMFieldTable.h"

namespace zuno::server {

using namespace ZDMFields;

auto ZDMSshAccount::fields()
{
    using R = ZDMSshAccount;
    return std::tuple(field(u"id", &R::m_objectId), field(u"name", &R::m_name),
                      field(u"username", &R::m_username), field(u"password", &R::m_password));
}

ZDM_DEFINE_RECORD(ZDMSshAccount, ZDMBase)

} // namespace zuno::server
