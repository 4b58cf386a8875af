#include "server/ZDMPayload.h"

#include "server/ZDMFieldTable.h"

namespace zuno::server {

using namespace ZDMFields;

auto ZDMPayload::fields()
{
    using R = ZDMPayload;
    return std::tuple(field(u"code", &R::m_code), field(u"shortname", &R::m_shortName),
                      field(u"longname", &R::m_longName), field(u"version", &R::m_version));
}

ZDM_DEFINE_RECORD(ZDMPayload, ZDMBase)

} // namespace zuno::server
