#include "server/ZDMOsInstallItem.h"

#include "server/ZDMFieldTable.h"

namespace zuno::server {

using namespace ZDMFields;

auto ZDMOsInstallItem::fields()
{
    using R = ZDMOsInstallItem;
    return std::tuple(field(u"label", &R::m_label), field(u"description", &R::m_itemDescription),
                      field(u"enabled", &R::m_enabled), field(u"visible", &R::m_visible),
                      field(u"value", &R::m_value));
}

ZDM_DEFINE_RECORD(ZDMOsInstallItem, ZDMBase)

} // namespace zuno::server
