#include "server/ZDMUsers.h"

#include "server/ZDMFieldTable.h"

namespace zuno::server {

using namespace ZDMFields;

auto ZDMUsers::fields()
{
    return std::tuple(field(u"user", &ZDMUsers::m_users));
}

ZDM_DEFINE_RECORD(ZDMUsers, ZDMBase)

} // namespace zuno::server
