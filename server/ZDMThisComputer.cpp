#include "server/ZDMThisComputer.h"

#include "server/ZDMFieldTable.h"

namespace zuno::server {

using namespace ZDMFields;

auto ZDMThisComputer::fields()
{
    using R = ZDMThisComputer;
    return std::tuple(field(u"computer_info", &R::m_computerInfo),
                      field(u"computer_purchasing_info", &R::m_computerPurchasingInfo),
                      field(u"location_info", &R::m_locationInfo),
                      field(u"peripherals/peripheral", &R::m_peripherals));
}

ZDM_DEFINE_RECORD(ZDMThisComputer, ZDMBase)

} // namespace zuno::server
