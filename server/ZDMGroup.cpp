#include "server/ZDMGroup.h"

#include "server/ZDMFieldTable.h"

namespace zuno::server {

using namespace ZDMFields;

auto ZDMGroup::fields()
{
    using R = ZDMGroup;
    return std::tuple(field(u"id", &R::m_objectId), field(u"name", &R::m_name));
}

ZDM_DEFINE_RECORD(ZDMGroup, ZDMBase)

} // namespace zuno::server
