#include "server/ZDMDirectoryBinding.h"

#include "server/ZDMFieldTable.h"

namespace zuno::server {

using namespace ZDMFields;

auto ZDMDirectoryBinding::fields()
{
    using R = ZDMDirectoryBinding;
    return std::tuple(field(u"id", &R::m_objectId), field(u"name", &R::m_name), field(u"type", &R::m_type),
                      field(u"priority", &R::m_priority), field(u"domain", &R::m_domain),
                      field(u"username", &R::m_username), field(u"password", &R::m_password),
                      field(u"ou", &R::m_ou));
}

ZDM_DEFINE_RECORD(ZDMDirectoryBinding, ZDMBase)

} // namespace zuno::server
