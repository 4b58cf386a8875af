#include "server/ZDMPartition.h"

#include "server/ZDMFieldTable.h"

namespace zuno::server {

using namespace ZDMFields;

auto ZDMPartition::fields()
{
    using R = ZDMPartition;
    return std::tuple(field(u"name", &R::m_name), field(u"appendToName", &R::m_appendToName),
                      field(u"configID", &R::m_configID), field(u"packageID", &R::m_packageID),
                      field(u"format", &R::m_format), field(u"size", &R::m_size),
                      field(u"maxPercent", &R::m_maxPercent), field(u"isRestore", &R::m_restore),
                      field(u"reimage", &R::m_reimage));
}

ZDM_DEFINE_RECORD(ZDMPartition, ZDMBase)

} // namespace zuno::server
