#include "server/ZDMActiveDirectoryBinding.h"

#include "server/ZDMFieldTable.h"

namespace zuno::server {

using namespace ZDMFields;

auto ZDMActiveDirectoryBinding::fields()
{
    using R = ZDMActiveDirectoryBinding;
    return std::tuple(field(&R::m_cacheLastUser), field(&R::m_requireConfirmation), field(&R::m_localHome),
                      field(&R::m_useUNCPath), field(&R::m_mountStyle), field(&R::m_defaultShell),
                      field(&R::m_uid), field(&R::m_userGID), field(&R::m_gid), field(&R::m_multipleDomains),
                      field(&R::m_preferredDomain), field(&R::m_adminGroups));
}

ZDM_DEFINE_RECORD(ZDMActiveDirectoryBinding, ZDMDirectoryBinding)

} // namespace zuno::server
