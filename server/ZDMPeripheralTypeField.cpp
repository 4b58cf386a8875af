#include "server/ZDMPeripheralTypeField.h"

#include "server/ZDMFieldTable.h"

namespace zuno::server {

using namespace ZDMFields;

auto ZDMPeripheralTypeField::fields()
{
    using R = ZDMPeripheralTypeField;
    return std::tuple(field(u"number", &R::m_fieldNumber), field(u"label", &R::m_label),
                      field(u"type", &R::m_type), field(u"choice", &R::m_choices));
}

ZDM_DEFINE_RECORD(ZDMPeripheralTypeField, ZDMBase)

} // namespace zuno::server
