#include "server/ZDMDepartment.h"

#include "server/ZDMFieldTable.h"

namespace zuno::server {

using namespace ZDMFields;

auto ZDMDepartment::fields()
{
    using R = ZDMDepartment;
    return std::tuple(field(u"id", &R::m_objectId), field(u"name", &R::m_name));
}

ZDM_DEFINE_RECORD(ZDMDepartment, ZDMBase)

} // namespace zuno::server
