#include "server/ZDMComputerGroup.h"

#include "server/ZDMFieldTable.h"

namespace zuno::server {

using namespace ZDMFields;

auto ZDMComputerGroup::fields()
{
    using R = ZDMComputerGroup;
    return std::tuple(field(u"id", &R::m_objectId), field(u"name", &R::m_name),
                      field(u"member", &R::m_members));
}

ZDM_DEFINE_RECORD(ZDMComputerGroup, ZDMBase)

} // namespace zuno::server
