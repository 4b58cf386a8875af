#include "server/ZDMADmitMacDirectoryBinding.h"

#include "server/ZDMFieldTable.h"

namespace zuno::server {

using namespace ZDMFields;

auto ZDMADmitMacDirectoryBinding::fields()
{
    using R = ZDMADmitMacDirectoryBinding;
    return std::tuple(field(&R::m_mountNetworkHome), field(&R::m_homeDirectoryType),
                      field(&R::m_placeHomeFolders), field(&R::m_cachedCredentials),
                      field(&R::m_addUserToLocal), field(&R::m_usersOU), field(&R::m_groupsOU),
                      field(&R::m_printersOU), field(&R::m_sharedFoldersOU), field(&R::m_homeDirectory));
}

ZDM_DEFINE_RECORD(ZDMADmitMacDirectoryBinding, ZDMActiveDirectoryBinding)

} // namespace zuno::server
