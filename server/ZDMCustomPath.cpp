#include "server/ZDMCustomPath.h"

#include "server/ZDMFieldTable.h"

namespace zuno::server {

using namespace ZDMFields;

auto ZDMCustomPath::fields()
{
    using R = ZDMCustomPath;
    return std::tuple(field(u"scope", &R::m_scope), field(u"path", &R::m_path),
                      field(u"platform", &R::m_platform));
}

ZDM_DEFINE_RECORD(ZDMCustomPath, ZDMBase)

} // namespace zuno::server
