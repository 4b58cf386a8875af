#include "server/ZDMErrors.h"

#include "server/ZDMFieldTable.h"

namespace zuno::server {

using namespace ZDMFields;

auto ZDMErrors::fields()
{
    using R = ZDMErrors;
    return std::tuple(field(u"lastError", &R::m_lastError));
}

ZDM_DEFINE_RECORD(ZDMErrors, ZDMBase)

} // namespace zuno::server
