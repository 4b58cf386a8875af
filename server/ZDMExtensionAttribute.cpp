#include "server/ZDMExtensionAttribute.h"

#include "server/ZDMFieldTable.h"

namespace zuno::server {

using namespace ZDMFields;

auto ZDMExtensionAttribute::fields()
{
    using R = ZDMExtensionAttribute;
    return std::tuple(field(u"id", &R::m_objectId), field(u"name", &R::m_name), field(u"type", &R::m_type),
                      field(u"promptInSection", &R::m_promptInSection),
                      field(u"valueOnThisComputer", &R::m_valueOnClient),
                      field(u"choice", &R::m_choices, CopyRule::Share));
}

ZDM_DEFINE_RECORD(ZDMExtensionAttribute, ZDMBase)

} // namespace zuno::server
