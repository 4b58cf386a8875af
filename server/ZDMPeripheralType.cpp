#include "server/ZDMPeripheralType.h"

#include "server/ZDMFieldTable.h"

namespace zuno::server {

using namespace ZDMFields;

auto ZDMPeripheralType::fields()
{
    using R = ZDMPeripheralType;
    return std::tuple(field(u"name", &R::m_name), field(u"field", &R::m_peripheralTypeFields));
}

ZDM_DEFINE_RECORD(ZDMPeripheralType, ZDMBase)

} // namespace zuno::server
