#include "server/ZDMField.h"

#include "server/ZDMFieldTable.h"

namespace zuno::server {

using namespace ZDMFields;

auto ZDMField::fields()
{
    using R = ZDMField;
    return std::tuple(field(u"name", &R::m_name), field(u"label", &R::m_label),
                      field(u"required", &R::m_required));
}

ZDM_DEFINE_RECORD(ZDMField, ZDMBase)

} // namespace zuno::server
