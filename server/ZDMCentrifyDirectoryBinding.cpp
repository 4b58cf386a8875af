#include "server/ZDMCentrifyDirectoryBinding.h"

#include "server/ZDMFieldTable.h"

namespace zuno::server {

using namespace ZDMFields;

auto ZDMCentrifyDirectoryBinding::fields()
{
    using R = ZDMCentrifyDirectoryBinding;
    return std::tuple(field(&R::m_workstationMode), field(&R::m_zone), field(&R::m_preferredDomainServer),
                      field(&R::m_overwrite), field(&R::m_updatePAM));
}

ZDM_DEFINE_RECORD(ZDMCentrifyDirectoryBinding, ZDMDirectoryBinding)

} // namespace zuno::server
