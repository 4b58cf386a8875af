#include "server/ZDMOsInstallCategory.h"

#include "server/ZDMFieldTable.h"

namespace zuno::server {

using namespace ZDMFields;

auto ZDMOsInstallCategory::fields()
{
    using R = ZDMOsInstallCategory;
    return std::tuple(field(u"label", &R::m_label), field(u"description", &R::m_categoryDescription),
                      field(u"enabled", &R::m_enabled), field(u"visible", &R::m_visible),
                      field(u"value", &R::m_value), field(u"osInstallItem", &R::m_osInstallItems));
}

ZDM_DEFINE_RECORD(ZDMOsInstallCategory, ZDMBase)

} // namespace zuno::server
