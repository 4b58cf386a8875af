#include "server/ZDMOpenDirectoryBinding.h"

#include "server/ZDMFieldTable.h"

namespace zuno::server {

using namespace ZDMFields;

auto ZDMOpenDirectoryBinding::fields()
{
    using R = ZDMOpenDirectoryBinding;
    return std::tuple(field(&R::m_encryptUsingSSL), field(&R::m_performSecureBind),
                      field(&R::m_useForAuthentication), field(&R::m_useForContacts));
}

ZDM_DEFINE_RECORD(ZDMOpenDirectoryBinding, ZDMDirectoryBinding)

} // namespace zuno::server
