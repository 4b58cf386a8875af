#include "server/ZDMBuilding.h"

#include "server/ZDMFieldTable.h"

namespace zuno::server {

using namespace ZDMFields;

auto ZDMBuilding::fields()
{
    using R = ZDMBuilding;
    return std::tuple(field(u"id", &R::m_objectId), field(u"name", &R::m_name));
}

ZDM_DEFINE_RECORD(ZDMBuilding, ZDMBase)

} // namespace zuno::server
